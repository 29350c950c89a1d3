#pragma once
// JPEG decoding with libjpeg, called directly. A damaged or truncated picture gives a clean
// failure with libjpeg's message, never a half-grey image or an exit of the process.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace kodrun {

// Decodes `data` into an RGB888 (colour) or Grayscale8 (one component) image. On failure
// returns a null image and puts the reason into *error when given.
QImage DecodeJpeg(const QByteArray& data, QString* error = nullptr);

}  // namespace kodrun
