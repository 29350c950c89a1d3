#include "desktop/JpegImage.h"

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace kodrun {

namespace {

// libjpeg's default error handler ends the process; this one jumps back to the decoder.
// Warnings (corrupt data that libjpeg would paper over) count as errors as well.
struct JumpingErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void JumpOnError(j_common_ptr info) {
    auto* manager = reinterpret_cast<JumpingErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

extern "C" void JumpOnWarning(j_common_ptr info, int level) {
    if (level < 0) {  // a warning, not a trace message
        JumpOnError(info);
    }
}

// Only C objects live in this frame between setjmp and the jump: no destructor is skipped.
// The image is filled through a pointer into the caller's frame.
bool DecodeInto(const unsigned char* bytes, unsigned long size, QImage* image, char* message) {
    jpeg_decompress_struct info;
    JumpingErrorManager manager;
    info.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = JumpOnError;
    manager.base.emit_message = JumpOnWarning;
    manager.message[0] = '\0';
    if (setjmp(manager.jump) != 0) {
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", manager.message);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, size);
    jpeg_read_header(&info, TRUE);
    const bool gray = info.num_components == 1;
    info.out_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    const int components = gray ? 1 : 3;
    if (info.output_components != components) {
        std::snprintf(message, JMSG_LENGTH_MAX, "Unsupported JPEG color space");
        jpeg_destroy_decompress(&info);
        return false;
    }
    *image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                    gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (image->isNull()) {
        std::snprintf(message, JMSG_LENGTH_MAX, "Out of memory for a %ux%u picture",
                      info.output_width, info.output_height);
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image->scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

QImage DecodeJpeg(const QByteArray& data, QString* error) {
    QImage image;
    char message[JMSG_LENGTH_MAX] = {};
    if (data.isEmpty()) {
        if (error) {
            *error = QStringLiteral("Empty JPEG data");
        }
        return {};
    }
    if (!DecodeInto(reinterpret_cast<const unsigned char*>(data.constData()),
                    static_cast<unsigned long>(data.size()), &image, message)) {
        if (error) {
            *error = QString::fromLatin1(message);
        }
        return {};
    }
    return image;
}

}  // namespace kodrun
