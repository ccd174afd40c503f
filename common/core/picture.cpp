// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/picture.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace core::picture {

namespace {

struct ErrorManager
{
    // Must stay the first member: libjpeg hands back only a pointer to this part, and the handlers
    // cast it to the whole ErrorManager.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated;
};

// libjpeg requires that this handler does not return, and its default one ends the process. This
// one keeps the message and jumps to the setjmp() of the running decodeInto() or encodeInto().
[[noreturn]] void errorExit(j_common_ptr cinfo)
{
    auto* e = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

// libjpeg only warns about data that ends early and fills the rest with grey; such a
// picture is damaged all the same.
void emitMessage(j_common_ptr cinfo, int level)
{
    auto* e = reinterpret_cast<ErrorManager*>(cinfo->err);
    // Warnings have a negative level, trace messages do not. Only the first early end is recorded;
    // other warnings are dropped and the picture is still accepted.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF && !e->truncated) {
        e->truncated = true;
        (*cinfo->err->format_message)(cinfo, e->message);
    }
}

// Has to run before the jpeg_create call, which can itself report an error through these handlers.
void installErrors(ErrorManager* e, j_common_ptr cinfo)
{
    cinfo->err = jpeg_std_error(&e->pub);
    e->pub.error_exit = errorExit;
    e->pub.emit_message = emitMessage;
    e->message[0] = 0;
    e->truncated = false;
}

enum class Result { Ok, Damaged, TooLarge };

// Nothing with a destructor lives in this frame, so the jump back from errorExit is safe;
// the image belongs to the caller.
Result decodeInto(const unsigned char* data, unsigned long size, QImage* out, ErrorManager* e)
{
    jpeg_decompress_struct cinfo;
    installErrors(e, reinterpret_cast<j_common_ptr>(&cinfo));
    // setjmp() returns 0 at first and 1 after errorExit(), so this branch runs only on an error
    // and releases what libjpeg had allocated.
    if (setjmp(e->jump)) {
        jpeg_destroy_decompress(&cinfo);
        return Result::Damaged;
    }
    jpeg_create_decompress(&cinfo);
    // libjpeg reads straight from the caller's bytes, so they must stay in place until decoding
    // ends.
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    // Checked from the header alone, before memory for the pixels is taken. In 64 bits because two
    // sides of 65500 make 4,290,250,000, too much for an int.
    if (qint64(cinfo.image_width) * qint64(cinfo.image_height) > kMaxPixels) {
        jpeg_destroy_decompress(&cinfo);
        return Result::TooLarge;
    }
    // libjpeg turns YCCK into CMYK but neither into RGB, so these pictures are read as CMYK and
    // converted by hand below.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    cinfo.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const int width = int(cinfo.output_width);
    *out = QImage(width, int(cinfo.output_height),
                  grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    // A null image here means that QImage could not get the memory, which is reported as too large
    // as well.
    if (out->isNull()) {
        jpeg_destroy_decompress(&cinfo);
        return Result::TooLarge;
    }
    // One row of four bytes per pixel from libjpeg's own pool, so destroying cinfo frees it, after
    // an error too.
    JSAMPARRAY cmykRow = cmyk ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                           JPOOL_IMAGE, JDIMENSION(width) * 4, 1)
                              : nullptr;
    while (cinfo.output_scanline < cinfo.output_height) {
        uchar* line = out->scanLine(int(cinfo.output_scanline));
        if (!cmyk) {
            // Grey and RGB rows go directly into the image. The line is fetched anew for each row
            // because QImage may pad its lines.
            JSAMPROW row = line;
            jpeg_read_scanlines(&cinfo, &row, 1);
            continue;
        }
        jpeg_read_scanlines(&cinfo, cmykRow, 1);
        // Adobe writes CMYK inverted, which every JPEG with CMYK data in practice is.
        const JSAMPLE* p = cmykRow[0];
        // Inverted, 255 means no ink, so colour times black gives the brightness: 200 with black
        // 128 becomes 200 * 128 / 255 = 100.
        for (int x = 0; x < width; ++x, p += 4) {
            line[3 * x] = uchar(p[0] * p[3] / 255);
            line[3 * x + 1] = uchar(p[1] * p[3] / 255);
            line[3 * x + 2] = uchar(p[2] * p[3] / 255);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // A picture that ended early also arrives here, so the caller has to look at truncated as
    // well.
    return Result::Ok;
}

bool encodeInto(const QImage& rgb, int quality, unsigned char** buffer, unsigned long* size,
                ErrorManager* e)
{
    jpeg_compress_struct cinfo;
    installErrors(e, reinterpret_cast<j_common_ptr>(&cinfo));
    if (setjmp(e->jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // Given a null buffer, libjpeg allocates one and stores it through the pointer; the caller
    // frees it.
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = JDIMENSION(rgb.width());
    cinfo.image_height = JDIMENSION(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set before, and they reset the
    // quality, so that is set after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The cast is only for libjpeg's signature, which lacks const; compressing does not write
        // to the row.
        JSAMPROW row = const_cast<uchar*>(rgb.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

Decoded decodeJpeg(const QByteArray& bytes)
{
    Decoded d;
    // Every JPEG begins with the bytes FF D8. The casts matter where char is signed, as 0xFF would
    // otherwise compare as -1.
    if (bytes.size() < 4 || uchar(bytes.at(0)) != 0xFF || uchar(bytes.at(1)) != 0xD8) {
        d.error = QStringLiteral("不是 JPEG 图片");
        return d;
    }
    ErrorManager e;
    QImage image;
    const Result r = decodeInto(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                static_cast<unsigned long>(bytes.size()), &image, &e);
    if (r == Result::TooLarge) {
        // The limit is shown in units of 万 (ten thousand): 40,000,000 / 10000 gives 4000.
        d.error = QStringLiteral("图片超过 %1 万像素，太大了").arg(kMaxPixels / 10000);
        return d;
    }
    if (r == Result::Damaged || e.truncated) {
        d.error =
            QStringLiteral("JPEG 图片已损坏或不完整 (%1)").arg(QString::fromLocal8Bit(e.message));
        return d;
    }
    d.image = std::move(image);
    return d;
}

QByteArray encodeJpeg(const QImage& image, int quality)
{
    if (image.isNull())
        return {};
    // Brings any format to three bytes per pixel, as encodeInto() declares to libjpeg;
    // transparency is lost.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    ErrorManager e;
    const bool ok = encodeInto(rgb, quality, &buffer, &size, &e);
    QByteArray out;
    if (ok && buffer)
        out = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
    // The bytes were copied into out, and libjpeg allocated the buffer with malloc(), so it is
    // released with free(), which accepts null too.
    std::free(buffer);
    return out;
}

} // namespace core::picture
