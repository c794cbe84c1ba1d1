/*
 * Loads, saves and prints XML documents, and keeps the saved file whole across crashes. A save
 * writes a pending file beside the real one, forces it to the disk and renames it into place; a
 * load prefers a usable pending file and finishes that rename. Parsing replaces the former tree
 * and error, and failures are recorded through Fail, which answers false.
 */
#include "xmlfile/document.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <utility>

#include "base/file_descriptor.h"
#include "base/text.h"
#include "xmlfile/bounded_parser.h"
#include "xmlfile/element.h"
#include "xmlfile/file_lock.h"

namespace brask::tovak {
namespace {

constexpr int kFileError = TiXmlBase::TIXML_ERROR_OPENING_FILE;

std::string PendingName(const std::string& name) { return name + ".pending"; }

std::string WithErrno(const char* what) {
  // Read first, because the calls below may change errno.
  const int error = errno;
  return Format("%s %d - %s", what, error, KnownErrorText(error).c_str());
}

std::optional<std::string> ReadFile(const std::string& name) {
  const auto file = FileDescriptor::Open(name, O_RDONLY);
  const auto size = file.Size();
  if (!size || std::cmp_greater(*size, std::string().max_size())) return std::nullopt;
  std::string text(static_cast<std::size_t>(*size), '\0');
  // A short read counts as a failure, so a partly read file does not reach the parser.
  if (file.ReadAt(0, text.data(), text.size()) != text.size()) return std::nullopt;
  return text;
}

// XML reads CR LF and a lone CR in a file as LF.
std::string WithUnixLineBreaks(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  char previous = '\0';
  for (const char c : text) {
    // A CR is written as LF at once, and an LF right after it is dropped: "a\r\n\r\nb" becomes
    // "a\n\nb". The previous character is kept as read, not as written.
    if (c != '\n' || previous != '\r') result += c == '\r' ? '\n' : c;
    previous = c;
  }
  return result;
}

// Answers what went wrong, or nothing when `text` is on the disk.
std::optional<std::string> WriteDurably(const std::string& name, std::string_view text) {
  auto file = FileDescriptor::Open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (!file) return WithErrno("create error");

  // Cleared so that a short write without a system error can be told from one that has an error to
  // report.
  errno = 0;
  const bool complete = file.WriteAt(0, text.data(), text.size());
  if (!complete && errno == 0) {
    return "only wrote " + std::to_string(file.Size().value_or(0)) + " of " +
           std::to_string(text.size()) + " bytes";
  }
  // The data must reach the disk before the caller renames the file; otherwise a crash could leave
  // the real name on incomplete contents.
  if (!complete || ::fsync(file.Get()) != 0) return WithErrno("write error");
  if (!file.Close()) return WithErrno("close error");
  return std::nullopt;
}

}  // namespace

bool XmlDocument::Parse(std::string_view text, TiXmlEncoding encoding) {
  Clear();
  const std::string padded = std::string(text).append(4, '\0');
  const ParseOutcome outcome = ParseBounded(tree_, padded.c_str(), maxDepth, encoding);
  if (outcome.too_deep) {
    // Excessive depth discards the whole tree, while other errors leave what was parsed. Clear
    // also resets the error, so it has to precede Fail.
    Clear();
    return Fail(TIXML_ERROR_DEPTH_EXCEEDED,
                "Elements nested too deeply (exceeds the configured maximum parse depth).");
  }
  unfinished_child_ = outcome.unfinished_child;
  return !tree_.Error() || Fail(tree_.ErrorId(), tree_.ErrorDesc());
}

void XmlDocument::DropUnfinishedChild() {
  // The pointer is emptied before RemoveChild deletes the node, so a second call does nothing.
  if (TiXmlNode* child = std::exchange(unfinished_child_, nullptr)) {
    child->Parent()->RemoveChild(child);
  }
}

bool XmlDocument::SafeLoadFile(const std::string& name) {
  // Held until the return, so it spans the reading of both files and the rename.
  const CXmlFileLock lock(name);
  const std::string pending = PendingName(name);
  // A file that was cut off after its declaration parses, but is no newer state.
  if (!Load(pending) || Root() == nullptr) return Load(name);
  // The document is already in memory, so the result is not needed: if the rename fails, the
  // pending file stays and is tried first at the next load.
  std::rename(pending.c_str(), name.c_str());
  return true;
}

bool XmlDocument::SafeSaveFile(const std::string& name) {
  TiXmlPrinter printer;
  tree_.Accept(&printer);

  const CXmlFileLock lock(name);
  const std::string pending = PendingName(name);
  if (auto error = WriteDurably(pending, printer.Str())) {
    ::unlink(pending.c_str());
    return Fail(kFileError, std::move(*error));
  }
  // The rename replaces the old file in one step, so a reader finds either the old contents or the
  // new.
  if (std::rename(pending.c_str(), name.c_str()) != 0 && errno != ENOENT) {
    return Fail(kFileError, WithErrno("Failed to rename .xml.pending to .xml file"));
  }
  return true;
}

void XmlDocument::AddDeclaration() { tree_.LinkEndChild(new TiXmlDeclaration("", "", "")); }

TiXmlElement& XmlDocument::StartMessage() {
  AddDeclaration();
  return AddChild(tree_, "Qarv");
}

std::string XmlDocument::PrintCompact() const {
  TiXmlPrinter printer;
  // Leaves out indentation and line breaks.
  printer.SetStreamPrinting();
  tree_.Accept(&printer);
  return printer.Str();
}

void XmlDocument::Clear() {
  tree_.Clear();
  tree_.ClearError();
  // The node it pointed to was deleted with the tree.
  unfinished_child_ = nullptr;
  error_id_ = 0;
  error_text_.clear();
}

bool XmlDocument::Load(const std::string& name) {
  auto text = ReadFile(name);
  if (text) text = WithUnixLineBreaks(*text);
  // Texts are saved in the host's encoding. Read as UTF-8, a Latin-1 letter swallows the quote that
  // follows it, and one such name would cost the whole file.
  if (text && (Parse(*text) || Parse(*text, TIXML_ENCODING_LEGACY))) return true;
  // The full Clear would also wipe the error of the last parse, which the caller is to find after
  // a false answer.
  tree_.Clear();
  unfinished_child_ = nullptr;
  return text ? false : Fail(kFileError, "Failed to open file");
}

bool XmlDocument::Fail(int id, std::string text) {
  error_id_ = id;
  error_text_ = std::move(text);
  return false;
}

}  // namespace brask::tovak
