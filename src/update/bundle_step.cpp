/*
 * Installs a version by unpacking its archive into a folder of its own and then moving one
 * symbolic link to it. The archive is read whole into memory, written to a partial folder, renamed
 * to its final name and test-run before the link changes. Install saves the link's old target in
 * before_, which Revert needs, so both must be called on the same object. RemoveOld reads the link
 * afresh and deletes what Revert would go back to, so it comes last.
 */
#include "update/bundle_step.h"

#include <ctime>
#include <fstream>
#include <system_error>

#include "base/gzip.h"
#include "base/path_text.h"
#include "base/read_file.h"
#include "base/str_cat.h"
#include "update/tar_reader.h"

namespace bv {
namespace {

namespace fs = std::filesystem;

constexpr char kProgram[] = "BrisvaneCompanion";

Error fsError(const std::string& what, const std::error_code& ec) {
  return Error::New(what + ": " + ec.message());
}

// Whether a path under root, or any folder between, is a symbolic link: an
// entry is never written through one.
bool throughLink(const fs::path& root, const fs::path& rel) {
  fs::path at = root;
  std::error_code ec;
  for (const fs::path& part : rel) {
    at /= part;
    // symlink_status looks at the entry itself and not at its target; a part that does not exist
    // yet counts as no link.
    if (fs::is_symlink(fs::symlink_status(at, ec))) return true;
  }
  return false;
}

Error writeFile(const fs::path& path, std::string_view bytes, bool executable) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test, so that a failure to flush the last buffered bytes, as on a full
    // disk, is noticed too.
    out.close();
    if (!out) return Error::New("cannot write " + PathToUtf8(path));
  }
  std::error_code ec;
  // Set explicitly, because the mode of a newly created file depends on the process's umask and
  // has no execute bit.
  fs::permissions(path, executable ? fs::perms(0755) : fs::perms(0644), ec);
  if (ec) return fsError("set the mode of " + PathToUtf8(path), ec);
  return Error();
}

}  // namespace

BundleUpdater::BundleUpdater(fs::path link, fs::path versions, RunFunc run,
                             std::shared_ptr<Logger> log)
    : link_(std::move(link)),
      versions_(std::move(versions)),
      run_(std::move(run)),
      log_(std::move(log)) {}

// Writes the archive's entries in their order. A failure can leave `into` half filled; Install
// removes it then.
Error BundleUpdater::unpack(const fs::path& download, const fs::path& into) {
  Result<std::string> gz = ReadFile(download);
  if (!gz) return gz.error();
  Result<std::string> tar = GzipDecompress(*gz, kMaxBundleBytes);
  if (!tar) return tar.error();
  Result<std::vector<TarEntry>> entries = ReadTar(*tar);
  if (!entries) return entries.error();
  // One folder holds everything; its content goes into `into`.
  std::string top;
  // The whole list is checked before anything is written. The folder's name is free: it only has
  // to be the same first part in each path.
  for (const TarEntry& e : *entries) {
    std::string first = e.path.substr(0, e.path.find('/'));
    if (top.empty()) top = first;
    if (first != top) return Error::New("the archive holds more than one folder");
  }
  std::error_code ec;
  fs::create_directory(into, ec);
  if (ec) return fsError("create " + PathToUtf8(into), ec);
  for (const TarEntry& e : *entries) {
    if (e.path == top) {
      if (e.kind != TarEntry::Kind::kFolder) return Error::New("the archive holds no folder");
      continue;
    }
    // The path starts with top and a slash here, so both are dropped: with top "a", "a/bin/x"
    // becomes "bin/x".
    const fs::path rel = PathFromUtf8(e.path.substr(top.size() + 1));
    const fs::path to = into / rel;
    // Has to come before create_directories, which would follow a link. The entry's own name is
    // left to the next test.
    if (throughLink(into, rel.parent_path())) {
      return Error::New(StrCat({"\"", e.path, "\": an entry inside a symbolic link"}));
    }
    // A link whose target is missing counts as present too. Folders may repeat, since an earlier
    // entry may have created them as its parent.
    if (fs::exists(fs::symlink_status(to, ec)) && e.kind != TarEntry::Kind::kFolder) {
      return Error::New(StrCat({"\"", e.path, "\": in the archive twice"}));
    }
    fs::create_directories(to.parent_path(), ec);
    if (ec) return fsError("create " + PathToUtf8(to.parent_path()), ec);
    switch (e.kind) {
      case TarEntry::Kind::kFolder:
        fs::create_directories(to, ec);
        if (ec) return fsError("create " + PathToUtf8(to), ec);
        break;
      case TarEntry::Kind::kFile:
        if (Error err = writeFile(to, e.data, e.executable)) return err;
        break;
      case TarEntry::Kind::kLink:
        fs::create_symlink(PathFromUtf8(e.target), to, ec);
        if (ec) return fsError("create the link " + PathToUtf8(to), ec);
        break;
    }
  }
  return Error();
}

Error BundleUpdater::pointLink(const fs::path& folderName) {
  // A new link beside the old one, renamed over it: rename(2) replaces the
  // old link in one step, so the menu entry's path always names a whole
  // version.
  const fs::path fresh = link_.parent_path() / StrCat({".", link_.filename().string(), ".link"});
  std::error_code ec;
  // A link left by an interrupted attempt would make create_symlink fail.
  fs::remove(fresh, ec);
  // The target is relative and resolves from the link's own folder, so the versions folder must
  // lie beside the link. For a folder "versions" and version "1.2.0" it reads "versions/1.2.0".
  fs::create_symlink(versions_.filename() / folderName, fresh, ec);
  if (ec) return fsError("create " + PathToUtf8(fresh), ec);
  fs::rename(fresh, link_, ec);
  if (ec) {
    fs::remove(fresh, ec);
    return fsError("replace " + PathToUtf8(link_), ec);
  }
  return Error();
}

Result<fs::path> BundleUpdater::Install(const fs::path& download, const std::string& version) {
  std::error_code ec;
  // Fails before anything has changed if link_ is missing or is no symbolic link.
  before_ = fs::read_symlink(link_, ec);
  if (ec) return Fail(fsError("read " + PathToUtf8(link_), ec));
  const fs::path running = fs::canonical(link_, ec);
  // The version's folder; another name when an earlier install of the same
  // version runs from it.
  fs::path name = version;
  std::error_code same;
  // undo deletes `folder`, so it must never be the one the running program uses. While "1.2.0"
  // runs from its folder, a second install of it goes to "1.2.0-" plus the Unix time.
  if (!ec && fs::equivalent(versions_ / name, running, same) && !same) {
    name = version + "-" + std::to_string(::time(nullptr));
  }
  const fs::path folder = versions_ / name;
  const fs::path partial = versions_ / StrCat({".", name.string(), ".unpacking"});
  const auto undo = [&] {
    std::error_code ignored;
    fs::remove_all(partial, ignored);
    fs::remove_all(folder, ignored);
  };
  undo();  // what an earlier attempt left
  fs::create_directories(versions_, ec);
  if (ec) return Fail(fsError("create " + PathToUtf8(versions_), ec));
  if (Error err = unpack(download, partial)) {
    undo();
    return Fail(Wrap(err, "cannot unpack the download"));
  }
  // Both names lie in versions_, so this is a plain rename, and the final name appears only once
  // unpacking is complete.
  fs::rename(partial, folder, ec);
  if (ec) {
    undo();
    return Fail(fsError("rename " + PathToUtf8(partial), ec));
  }
  const fs::path program = folder / kProgram;
  // Started by its real folder, as the link still names the old version.
  Result<std::string> said = run_(program, {"-version"});
  if (!said) {
    undo();
    return Fail(Wrap(said.error(), "the new program did not start"));
  }
  const std::string expected = std::string("Brisvane Zaduvovov ") + version + " ";
  // rfind from position 0 tests the start only. The blank at the end of `expected` keeps version
  // 1.2.1 from matching a program that says 1.2.10.
  if (said->rfind(expected, 0) != 0) {
    undo();
    std::string first = said->substr(0, said->find('\n')).substr(0, 200);
    return Fail("the new program says \"" + first + "\", not version " + version);
  }
  // The rename is pointLink's last step, so on an error the link still names the old version and
  // the new folder can go.
  if (Error err = pointLink(name)) {
    undo();
    return Fail(err);
  }
  log_->Log("update: version " + version + " unpacked into " + PathToUtf8(folder) +
            " and in place of " + PathToUtf8(before_));
  return link_ / kProgram;
}

Error BundleUpdater::Revert() {
  if (before_.empty()) return Error::New("nothing to revert");
  // pointLink puts the versions folder in front again, so only the last part of the saved target
  // is passed: "versions/1.1.0" gives "1.1.0".
  Error err = pointLink(before_.filename());
  if (err) {
    log_->Log("update: cannot point " + PathToUtf8(link_) + " back: " + err.message());
  } else {
    log_->Log("update: " + PathToUtf8(link_) + " points back at " + PathToUtf8(before_));
  }
  return err;
}

void BundleUpdater::RemoveOld() {
  std::error_code ec;
  const fs::path current = fs::canonical(link_, ec);
  if (ec) return;  // nothing is removed unless the running one is known
  // Collected first and removed afterwards, so that the folder does not change while it is being
  // iterated. Leftover ".unpacking" folders are collected as well.
  std::vector<fs::path> old;
  // Stepped with error codes: a range-for would throw on a failed step.
  for (fs::directory_iterator it(versions_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    if (!fs::equivalent(it->path(), current, ec2)) old.push_back(it->path());
  }
  for (const fs::path& p : old) {
    std::error_code ec2;
    fs::remove_all(p, ec2);
    log_->Log("update: removed the old version's folder " + PathToUtf8(p) +
              (ec2 ? " (not all of it: " + ec2.message() + ")" : ""));
  }
}

}  // namespace bv
