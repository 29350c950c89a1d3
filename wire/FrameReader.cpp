/*
 * Assembles frames step by step: feed() collects the length bytes, then the body, and stops at the
 * frame's end; take() hands the frame over and resets the state. A complete frame blocks feed(),
 * which returns 0 until take() has run, so a caller has to alternate the two.
 */
#include "wire/FrameReader.h"

#include <algorithm>

namespace kodrun::wire {

FrameReader::FrameReader(std::uint32_t maxBody) : maxBody_(maxBody) {}

std::size_t FrameReader::feed(std::string_view bytes) {
    std::size_t used = 0;
    if (complete_) {
        return 0;
    }
    while (lengthHave_ < kFrameLengthSize && used < bytes.size()) {
        lengthBytes_[lengthHave_++] = bytes[used++];
    }
    if (lengthHave_ < kFrameLengthSize) {
        return used;
    }
    // Zero stands for a length not decoded yet; DecodeFrameLength refuses a real zero, so the two
    // cannot be confused.
    if (body_ == 0) {
        body_ = DecodeFrameLength(lengthBytes_, maxBody_);
        bodyBytes_.clear();
        bodyBytes_.reserve(body_);
    }
    const std::size_t want = body_ - bodyBytes_.size();
    const std::size_t n = std::min(want, bytes.size() - used);
    bodyBytes_.append(bytes.substr(used, n));
    used += n;
    if (bodyBytes_.size() == body_) {
        complete_ = true;
    }
    return used;
}

std::optional<Frame> FrameReader::take() {
    if (!complete_) {
        return std::nullopt;
    }
    Frame frame;
    // Index 0 exists, since a complete body holds at least the type byte.
    frame.type = static_cast<std::uint8_t>(bodyBytes_[0]);
    frame.payload.assign(bodyBytes_, kFrameTypeSize, std::string::npos);
    bodyBytes_.clear();
    lengthHave_ = 0;
    body_ = 0;
    complete_ = false;
    return frame;
}

std::size_t FrameReader::wanted() const {
    if (complete_) {
        return 0;
    }
    if (lengthHave_ < kFrameLengthSize) {
        return kFrameLengthSize - lengthHave_;
    }
    return body_ - bodyBytes_.size();
}

bool FrameReader::midFrame() const {
    return !complete_ && lengthHave_ > 0;
}

}  // namespace kodrun::wire
