#pragma once

#include <filesystem>
#include <functional>
#include <span>

namespace brask::tovak {

// A FIFO that nobody writes to: whoever opens it for reading waits until somebody does. Creates
// the directories on the way.
void MakeFifo(const std::filesystem::path& path);

// Runs `work` on a thread of its own, and answers whether it ended within three minutes, which a
// busy machine leaves to spare. After that, the FIFOs are opened and closed again and again until
// it ends, which ends the wait of whoever is opening one of them: the test fails instead of
// hanging.
[[nodiscard]] bool EndsInTime(const std::function<void()>& work,
                              std::span<const std::filesystem::path> fifos);

}  // namespace brask::tovak
