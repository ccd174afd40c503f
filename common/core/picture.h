// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace core::picture {

// Question pictures are JPEG data; every reader decodes them here, with libjpeg.
struct Decoded
{
    QImage image;  // null on failure
    QString error; // Chinese, for the user; empty on success
    bool ok() const { return !image.isNull(); }
};

// Decodes JPEG bytes. Data that is not a JPEG, a damaged or truncated one, and pictures of
// more than kMaxPixels pixels give a failure, never a crash.
Decoded decodeJpeg(const QByteArray& bytes);

// Writes an image as JPEG bytes (quality 1 to 100); empty on failure.
QByteArray encodeJpeg(const QImage& image, int quality = 85);

// A picture larger than this could not be held in memory by the programs that show it.
constexpr qint64 kMaxPixels = 40'000'000;

} // namespace core::picture
