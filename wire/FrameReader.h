#pragma once
// Cuts a byte stream into frames, as the bytes arrive in pieces of any size. The length of
// each frame is checked against the limit as soon as its four bytes are in, so a peer can
// never make the reader hold more than one frame of at most `maxBody` bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "wire/FrameCodec.h"

namespace kodrun::wire {

class FrameReader {
  public:
    explicit FrameReader(std::uint32_t maxBody);

    // Takes bytes up to the end of the current frame and returns how many it took (the
    // rest belongs to the next frame). Raises WireError for a length of 0 or over the limit.
    std::size_t feed(std::string_view bytes);
    // The frame completed by feed(), once; the reader then starts on the next frame.
    std::optional<Frame> take();
    // Part of a frame has arrived and the rest has not.
    bool midFrame() const;
    // How many more bytes complete the length or the frame (0 when a frame is complete), so
    // that a reader can take exactly one frame from a socket and nothing of the next.
    std::size_t wanted() const;

  private:
    std::uint32_t maxBody_;
    char lengthBytes_[kFrameLengthSize] = {};
    std::size_t lengthHave_ = 0;
    std::uint32_t body_ = 0;  // 0 while the length is incomplete
    std::string bodyBytes_;
    bool complete_ = false;
};

}  // namespace kodrun::wire
