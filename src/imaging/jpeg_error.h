// libjpeg reports a fatal error by calling error_exit, which must not return.
// Ours jumps back to the setjmp of the call that started the work, and the
// caller turns the saved text into an Error. Functions that call setjmp keep
// only trivially destructible locals after it, so the jump skips no
// destructor.
#pragma once

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>

#include <jpeglib.h>

namespace bv::imaging {

struct JpegErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];

  // Sets up pub and points the codec's err at it.
  void Attach(jpeg_common_struct* codec) {
    codec->err = jpeg_std_error(&pub);
    pub.error_exit = &JpegErrorManager::onErrorExit;
    pub.output_message = [](j_common_ptr) {};  // warnings are not errors
    message[0] = '\0';
  }

  // Ends the work with a message of our own.
  [[noreturn]] static void Fail(j_common_ptr codec, const char* text) {
    auto* self = reinterpret_cast<JpegErrorManager*>(codec->err);
    std::strncpy(self->message, text, sizeof self->message - 1);
    self->message[sizeof self->message - 1] = '\0';
    std::longjmp(self->jump, 1);
  }

 private:
  [[noreturn]] static void onErrorExit(j_common_ptr codec) {
    auto* self = reinterpret_cast<JpegErrorManager*>(codec->err);
    codec->err->format_message(codec, self->message);
    std::longjmp(self->jump, 1);
  }
};

}  // namespace bv::imaging
