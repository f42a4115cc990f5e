// libjpeg's decoding of a JPEG held in memory, for tests that compare
// pictures: errors end the decoding (ok false), warnings are counted.
#pragma once

// jpeglib.h uses size_t and FILE without including their headers.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <string>

namespace vimra::test {

struct DecodedJpeg {
  bool ok = false;
  int width = 0;
  int height = 0;
  int components = 0;
  int warnings = 0;
  std::string samples;  // interleaved, row after row
};

// `space` JCS_UNKNOWN keeps libjpeg's choice of output colour space.
inline DecodedJpeg DecodeJpeg(const void* data, size_t size, J_COLOR_SPACE space = JCS_UNKNOWN) {
  struct Error {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    int warnings = 0;
  };
  DecodedJpeg d;
  jpeg_decompress_struct cinfo;
  Error err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<Error*>(c->err)->jump, 1); };
  err.mgr.emit_message = [](j_common_ptr c, int level) {
    if (level < 0) ++reinterpret_cast<Error*>(c->err)->warnings;
  };
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return DecodedJpeg{};
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (space != JCS_UNKNOWN) cinfo.out_color_space = space;
  jpeg_start_decompress(&cinfo);
  d.width = static_cast<int>(cinfo.output_width);
  d.height = static_cast<int>(cinfo.output_height);
  d.components = cinfo.output_components;
  const size_t stride = cinfo.output_width * static_cast<size_t>(cinfo.output_components);
  d.samples.assign(stride * cinfo.output_height, '\0');
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(&d.samples[stride * cinfo.output_scanline]);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  d.warnings = err.warnings;
  d.ok = true;
  return d;
}

}  // namespace vimra::test
