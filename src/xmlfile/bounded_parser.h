#pragma once

#include <tinyxml.h>

namespace brask::tovak {

struct ParseOutcome {
  bool too_deep = false;
  // After a failure inside a child of a top-level element: that child.
  TiXmlNode* unfinished_child = nullptr;
};

// Appends to `document` the tree and the error that TiXmlDocument::Parse would, but stops at
// markup deeper than `max_depth`. `text` must end in four zero bytes: TinyXML steps over the
// first when a UTF-8 sequence is cut short.
ParseOutcome ParseBounded(TiXmlDocument& document, const char* text, int max_depth,
                          TiXmlEncoding encoding);

}  // namespace brask::tovak
