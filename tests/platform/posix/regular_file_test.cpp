// ReadRegularFile on what only POSIX systems have: pipes, sockets, devices
// and files whose size says nothing about their content.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "base/path_text.h"
#include "platform/posix/scoped_fd.h"
#include "platform/regular_file.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// The call's result, or nothing if it has not come back in a few seconds. A
// call that hangs is left behind on its own thread; the process ends anyway.
std::optional<Result<std::string>> ReadWithin(const fs::path& path, uint64_t limit) {
  auto done = std::make_shared<std::promise<Result<std::string>>>();
  std::future<Result<std::string>> result = done->get_future();
  std::thread([done, path, limit] { done->set_value(ReadRegularFile(path, limit)); }).detach();
  if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return std::nullopt;
  return result.get();
}

struct SpecialCase {
  const char* name;
  std::function<fs::path(const fs::path& dir)> make;
};

// Names the case in test listings (CTest shows the parameter).
void PrintTo(const SpecialCase& c, std::ostream* os) { *os << c.name; }

fs::path MakeFifo(const fs::path& dir) {
  fs::path fifo = dir / "fifo.lua";
  EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  return fifo;
}

fs::path MakeLinkToDevZero(const fs::path& dir) {
  fs::path link = dir / "zero.lua";
  fs::create_symlink("/dev/zero", link);
  return link;
}

// The socket's file stays after the socket is closed.
fs::path MakeSocket(const fs::path& dir) {
  fs::path path = dir / "socket.lua";
  ScopedFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string text = path.string();
  EXPECT_LT(text.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
  EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0)
      << std::strerror(errno);
  return path;
}

const SpecialCase kSpecialCases[] = {
    {"FifoWithoutWriter", MakeFifo},
    {"LinkToDevZero", MakeLinkToDevZero},
    {"Socket", MakeSocket},
};

class ReadRegularFileSpecialTest : public ::testing::TestWithParam<SpecialCase> {};

TEST_P(ReadRegularFileSpecialTest, FailsAtOnceAsNotARegularFile) {
  TempDir tmp;
  fs::path path = GetParam().make(tmp.path());
  std::optional<Result<std::string>> got = ReadWithin(path, 1 << 20);
  ASSERT_TRUE(got.has_value()) << "ReadRegularFile did not return";
  ASSERT_FALSE(*got);
  const Error& err = got->error();
  EXPECT_TRUE(Is(err, errNotRegularFile)) << err.message();
  EXPECT_EQ(err.message(), PathToUtf8(path) + ": not a regular file");
}

INSTANTIATE_TEST_SUITE_P(Posix, ReadRegularFileSpecialTest, ::testing::ValuesIn(kSpecialCases),
                         [](const ::testing::TestParamInfo<SpecialCase>& info) {
                           return std::string(info.param.name);
                         });

// Files under /proc say their size is 0 and have content: the read goes past
// the size given and still stops one byte past the limit.
TEST(ReadRegularFilePosixTest, ReadsPastAZeroSizeUpToTheLimit) {
  const fs::path status = "/proc/self/status";
  struct stat st;
  if (::stat(status.c_str(), &st) != 0 || st.st_size != 0) GTEST_SKIP() << "no /proc here";

  Result<std::string> whole = ReadRegularFile(status, 1 << 20);
  ASSERT_TRUE(whole) << whole.error().message();
  EXPECT_EQ(whole->rfind("Name:", 0), 0u) << *whole;
  ASSERT_GT(whole->size(), 100u);

  Result<std::string> cut = ReadRegularFile(status, 16);
  ASSERT_FALSE(cut);
  const FileTooLarge* tooLarge = As<FileTooLarge>(cut.error());
  ASSERT_NE(tooLarge, nullptr) << cut.error().message();
  EXPECT_EQ(tooLarge->size, 17u);
  EXPECT_EQ(tooLarge->limit, 16u);

  // Exactly the content's length is within the limit.
  Result<std::string> exact = ReadRegularFile("/proc/self/cmdline", 1 << 20);
  ASSERT_TRUE(exact) << exact.error().message();
  Result<std::string> again = ReadRegularFile("/proc/self/cmdline", exact->size());
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(*again, *exact);
}

}  // namespace
}  // namespace bv
