// The screenshot upload request.
#include <gtest/gtest.h>

#include "service/client_fixture.h"

namespace bv {
namespace {

using std::chrono::system_clock;
using testing::HeaderValues;
using testing::kGoodToken;

// Query escaping leaves these 64 letters as they are, so the tests can build the expected query by
// plain concatenation.
const std::string kKey(64, 'a');

// The smallest JPEG layout the service accepts: SOI, a frame header, EOI.
std::string TinyJpeg() {
  const unsigned char bytes[] = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x02,
                                 0x00, 0x03, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9};
  // The length is passed because the array holds zero bytes: built from the pointer alone, the
  // string would end at the first one, after four bytes.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The time `seconds` after the Unix epoch, with `millis` added towards the future even when
// `seconds` is negative: At(-1, 500) is half a second before the epoch, not one and a half.
system_clock::time_point At(int64_t seconds, int64_t millis = 0) {
  return system_clock::time_point(std::chrono::seconds(seconds) +
                                  std::chrono::milliseconds(millis));
}

TEST_F(ClientTest, ScreenshotIsSentAsPlainJpegWithKeyAndTime) {
  Error err =
      client_.UploadScreenshot(Context::Background(), kGoodToken, TinyJpeg(), kKey, At(100));
  ASSERT_FALSE(err) << err.message();
  Json req = Only();
  EXPECT_EQ(req["path"], "/api/v1/screenshots");
  EXPECT_EQ(req["query"], "key=" + kKey + "&taken=100");
  // Equal sizes show that the picture is the whole body, with no form or encoding wrapped around
  // it.
  EXPECT_EQ(req["body_size"], TinyJpeg().size());
  // Comparing the whole list also demands that the header was sent exactly once; a duplicate would
  // fail here as well as a wrong value.
  EXPECT_EQ(HeaderValues(req, "Content-Type"), std::vector<std::string>{"image/jpeg"});
  EXPECT_EQ(HeaderValues(req, "Authorization"),
            std::vector<std::string>{std::string("Bearer ") + kGoodToken});
  EXPECT_EQ(HeaderValues(req, "User-Agent"), std::vector<std::string>{"BrisvaneCompanion/abc1234"});
}

// Each row pairs a key and a time with the exact query they must give. A space becomes "+", the
// two UTF-8 bytes of "é" are escaped one by one, and "~-_." stay as they are. Times go down to the
// whole second: 0.999 s gives 0, and -0.5 s gives -1, where cutting off the fraction would give 0.
TEST_F(ClientTest, ScreenshotQueryEscapingAndTimes) {
  struct Case {
    std::string key;
    system_clock::time_point taken;
    std::string query;
  } cases[] = {
      {"a b&c/d", At(100), "key=a+b%26c%2Fd&taken=100"},
      {"~-_.Zz9", At(0, 999), "key=~-_.Zz9&taken=0"},
      {"é", At(-1, 500), "key=%C3%A9&taken=-1"},
      {"x", At(-2), "key=x&taken=-2"},
  };
  for (const Case& c : cases) {
    // The scripted 200 stands in for the service's own check of the picture, which the one-letter
    // body "j" is not meant to pass.
    ASSERT_FALSE(dev_.Next(R"({"status":200})"));
    Error err = client_.UploadScreenshot(Context::Background(), kGoodToken, "j", c.key, c.taken);
    EXPECT_FALSE(err) << err.message();
  }
  auto seen = dev_.Requests();
  // Stops the test on a wrong count, since the loop below indexes the recorded requests by row.
  // They are listed oldest first, so request i belongs to case i.
  ASSERT_EQ(seen->size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ((*seen)[i]["query"], cases[i].query);
}

// Maps each kind of answer to the error the caller sees. Of the statuses here only 200 is success,
// whatever its body holds; 204 is an API error like 500. For 409 the message is the client's own
// and the service's description "x" is dropped, while for 500 the description becomes the message.
TEST_F(ClientTest, ScreenshotAnswersTable) {
  enum Want { kOk, kNotConnected, kFull, kUnreadable, kApi };
  struct Case {
    const char* name;
    std::string answer;  // empty: the service decides
    std::string jpeg;
    Want want;
    // Stays empty in the rows that expect kOk or kNotConnected, because the switch below doesn't
    // compare the text for those.
    std::string message = "";
  } cases[] = {
      {"200 with any body", R"({"status":200,"body":"<html>fine</html>"})", "j", kOk},
      {"409", R"({"status":409,"body":"{\"error_description\":\"x\"}"})", "j", kFull,
       "the gallery on brisvane.example is full"},
      {"413", R"({"status":413})", "j", kUnreadable,
       "not a readable picture: server refused it (413 Request Entity Too Large)"},
      {"422 from the service's own check", "", "not a jpeg", kUnreadable,
       "not a readable picture: server refused it (422 Unprocessable Entity)"},
      {"401", R"({"status":401})", "j", kNotConnected},
      {"500 with description", R"({"status":500,"body":"{\"error_description\":\"disk full\"}"})",
       "j", kApi, "disk full"},
      {"500 without JSON", R"({"status":500,"body":"oops"})", "j", kApi, "server returned 500 "},
      {"204", R"({"status":204})", "j", kApi, "server returned 204 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With nothing queued the request reaches the service's real check, which is how the "not a
    // jpeg" row gets its 422.
    if (!c.answer.empty()) {
      ASSERT_FALSE(dev_.Next(c.answer));
    }
    Error err = client_.UploadScreenshot(Context::Background(), kGoodToken, c.jpeg, kKey, At(1));
    // Checked for every row, success included: an error message may end up in a log or on screen,
    // so the token must not appear in it.
    EXPECT_EQ(err.message().find(kGoodToken), std::string::npos);
    switch (c.want) {
      case kOk:
        EXPECT_FALSE(err) << err.message();
        break;
      case kNotConnected:
        EXPECT_TRUE(Is(err, errNotConnected)) << err.message();
        break;
      case kFull:
        EXPECT_TRUE(Is(err, errGalleryFull));
        EXPECT_EQ(err.message(), c.message);
        break;
      case kUnreadable:
        EXPECT_TRUE(Is(err, errUnreadablePicture)) << err.message();
        EXPECT_EQ(err.message(), c.message);
        break;
      case kApi:
        // Stops here if the error is of another type, because then the message comparison below
        // would say little about the cause.
        ASSERT_NE(As<ApiError>(err), nullptr) << err.message();
        EXPECT_EQ(err.message(), c.message);
        break;
    }
  }
}

// Runs against the service's own limit instead of a scripted 409. With room for one picture, the
// first upload fills the gallery and the second, under another key, is refused. The last call
// shows that a wrong token is still reported as not connected while the gallery is at its limit.
TEST_F(ClientTest, GalleryFullFromTheServiceItself) {
  ASSERT_FALSE(dev_.SetState(R"({"gallery_limit":1})"));
  Error first =
      client_.UploadScreenshot(Context::Background(), kGoodToken, TinyJpeg(), kKey, At(1));
  ASSERT_FALSE(first) << first.message();
  Error second = client_.UploadScreenshot(Context::Background(), kGoodToken, TinyJpeg(),
                                          std::string(64, 'b'), At(2));
  EXPECT_TRUE(Is(second, errGalleryFull)) << second.message();
  Error bad_token =
      client_.UploadScreenshot(Context::Background(), "wrong", TinyJpeg(), kKey, At(1));
  EXPECT_TRUE(Is(bad_token, errNotConnected)) << bad_token.message();
}

}  // namespace
}  // namespace bv
