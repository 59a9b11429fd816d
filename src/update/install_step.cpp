#include "update/install_step.h"

#include <algorithm>
#include <system_error>

#include "base/path_text.h"
#include "base/read_file.h"
#include "base/sha256.h"
#include "base/short_text.h"
#include "platform/files.h"

namespace bv {
namespace {

void removeQuietly(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);  // still held by the installer, say: next time
}

bool sameVersion(const std::string& a, const std::string& b) {
  std::optional<ReleaseVersion> va = ReleaseVersion::Parse(a);
  std::optional<ReleaseVersion> vb = ReleaseVersion::Parse(b);
  return va && vb ? *va == *vb : a == b;
}

// Whether `running` is `target` or later (a newer one installed by hand
// meanwhile is no failed update either).
bool reached(const std::string& running, const std::string& target) {
  std::optional<ReleaseVersion> vr = ReleaseVersion::Parse(running);
  std::optional<ReleaseVersion> vt = ReleaseVersion::Parse(target);
  return vr && vt ? *vt <= *vr : running == target;
}

// The first line of a small file the installer or we wrote; empty when
// there is none.
std::string firstLine(const std::filesystem::path& path, size_t line = 0) {
  Result<std::string> text = ReadFile(path);
  if (!text) return "";
  size_t at = 0;
  for (size_t i = 0; i < line; ++i) {
    at = text->find('\n', at);
    if (at == std::string::npos) return "";
    ++at;
  }
  std::string_view rest = std::string_view(*text).substr(at);
  rest = rest.substr(0, rest.find_first_of("\r\n"));
  return ShortText(rest);
}

}  // namespace

UpdateInstaller::UpdateInstaller(std::filesystem::path folder, std::string running,
                                 InstallSteps steps, std::shared_ptr<Logger> log,
                                 const Clock& clock, Clock::Duration gamePoll, std::string download)
    : folder_(std::move(folder)),
      download_(std::move(download)),
      running_(std::move(running)),
      steps_(std::move(steps)),
      log_(std::move(log)),
      clock_(clock),
      gamePoll_(gamePoll) {}

std::optional<InstallFailure> UpdateInstaller::LastInstall() {
  if (Result<int> removed = RemoveStaleTemps(folder_, download_); removed && *removed > 0) {
    log_->Log("update: removed " + std::to_string(*removed) + " unfinished download(s)");
  }
  {
    std::lock_guard lock(mu_);
    failedVersion_ = firstLine(at(kInstallFailedName));
  }
  std::error_code ec;
  if (std::filesystem::exists(at(kSetupDoneName), ec)) setupDone();
  const std::string target = firstLine(at(kInstallingName));
  if (target.empty()) return std::nullopt;
  if (!reached(running_, target) && steps_.installerRunning && steps_.installerRunning()) {
    // Started by hand while the installer works: it closes this copy, or
    // fails to replace it; either way it has not ended yet.
    log_->Log("update: the installer of version " + target +
              " still runs; how it went is told once it has ended");
    std::lock_guard lock(mu_);
    pending_ = true;
    installing_ = true;
    return std::nullopt;
  }
  return verdict(target);
}

// How the install of target went, told by the version that runs now.
std::optional<InstallFailure> UpdateInstaller::verdict(const std::string& target) {
  const std::string from = firstLine(at(kInstallingName), 1);
  if (reached(running_, target)) {
    log_->Log("update: version " + running_ + " installed, updated from version " + from);
    setupDone();
    removeQuietly(at(kInstallErrorName));
    removeQuietly(at(kInstallFailedName));
    removeQuietly(at(kInstallingName));
    std::lock_guard lock(mu_);
    failedVersion_.clear();
    return std::nullopt;
  }
  std::string why = firstLine(at(kInstallErrorName));
  if (why.empty()) why = "the installer ended before it was done";
  InstallFailure f{target, why};
  failed(f);
  return f;
}

// The installer has done its work: its file goes. Still held (the installer
// is ending), it is marked and tried again by Run and at the next start.
void UpdateInstaller::setupDone() {
  std::lock_guard lock(mu_);
  if (removeSetup()) return;
  log_->Log("update: " + PathToUtf8(folder_ / download_) +
            " is still in use; it is removed once it can be");
  setupTries_ = kSetupTries;
  std::error_code ec;
  if (!std::filesystem::exists(at(kSetupDoneName), ec)) {
    if (Error err = WriteFileAtomic(at(kSetupDoneName), "")) log_->Log("update: " + err.message());
  }
}

bool UpdateInstaller::removeSetup() {
  std::error_code ec;
  std::filesystem::remove(folder_ / download_, ec);
  if (ec) return false;
  removeQuietly(at(kSetupDoneName));
  setupTries_ = 0;
  return true;
}

// One more try at an installer that was held.
void UpdateInstaller::tidy() {
  std::lock_guard lock(mu_);
  if (setupTries_ == 0 || removeSetup() || --setupTries_ > 0) return;
  log_->Log("update: " + PathToUtf8(folder_ / download_) +
            " is still in use; it is removed at the next start");
}

void UpdateInstaller::failed(const InstallFailure& f) {
  log_->Log("update: version " + f.version + " was not installed (" + f.why + "); version " +
            running_ + " stays");
  if (Error err = WriteFileAtomic(at(kInstallFailedName), f.version + "\n")) {
    log_->Log("update: " + err.message());
  }
  removeQuietly(at(kInstallErrorName));
  removeQuietly(at(kInstallingName));
  {
    std::lock_guard lock(mu_);
    failedVersion_ = f.version;
    installing_ = false;
    pending_ = false;
  }
  if (OnFailed) OnFailed(f);
}

bool UpdateInstaller::verified(const Release& release) const {
  Result<std::string> bytes = ReadFile(folder_ / download_);
  return bytes && bytes->size() == release.size && Sha256Hex(*bytes) == release.sha256;
}

bool UpdateInstaller::Offer(const Context& ctx, const Release& release) {
  {
    std::lock_guard lock(mu_);
    if (ready_ && ready_->version == release.version && ready_->sha256 == release.sha256) {
      return true;
    }
  }
  if (verified(release)) {
    log_->Log("update: version " + release.version.Text() + " was downloaded before and is intact");
  } else {
    {
      // A new download takes the place of an installer that has run.
      std::lock_guard lock(mu_);
      setupTries_ = 0;
      removeQuietly(at(kSetupDoneName));
    }
    if (Error err = MakeDirs(folder_)) {
      log_->Log("update: " + err.message());
      return false;
    }
    if (steps_.download(ctx, release, folder_ / download_)) return false;  // logged there
  }
  {
    std::lock_guard lock(mu_);
    ready_ = release;
    waitLogged_ = false;
  }
  Wake();
  return true;
}

std::string UpdateInstaller::Ready() const {
  std::lock_guard lock(mu_);
  return ready_ ? ready_->version.Text() : "";
}

Error UpdateInstaller::InstallNow() {
  std::optional<Release> r;
  {
    std::lock_guard lock(mu_);
    r = ready_;
    if (!installing_)
      installing_ = r.has_value();  // one install at a time, menu or Run
    else
      r.reset();
  }
  if (!r) {
    Error err = Error::New("no update is ready to install, or its installer runs");
    log_->Log("update: " + err.message());
    return err;
  }
  const auto notInstalling = [this] {
    std::lock_guard lock(mu_);
    installing_ = false;
  };
  const std::string version = r->version.Text();
  // The file may have changed since it was verified: what runs is checked
  // right before.
  if (!verified(*r)) {
    {
      std::lock_guard lock(mu_);
      ready_.reset();
      installing_ = false;
    }
    Error err = Error::New("the download of version " + version + " changed since it was verified");
    log_->Log("update: " + err.message());
    return err;
  }
  removeQuietly(at(kInstallErrorName));
  if (Error err = WriteFileAtomic(at(kInstallingName), version + "\n" + running_ + "\n")) {
    log_->Log("update: cannot install version " + version + ": " + err.message());
    notInstalling();
    return err;
  }
  log_->Log("update: installing version " + version +
            "; the installer closes this program and starts the new version");
  if (Error err = steps_.startInstaller(folder_ / download_, version)) {
    failed({version, err.message()});
    return err;
  }
  return Error();
}

void UpdateInstaller::Run(const Context& ctx) {
  for (;;) {
    tidy();
    std::optional<Release> r;
    bool installing = false, pending = false, tried = false, logged = false;
    {
      std::lock_guard lock(mu_);
      r = ready_;
      installing = installing_;
      pending = pending_;
      tried = ready_ && sameVersion(failedVersion_, ready_->version.Text());
      logged = waitLogged_;
    }
    if (installing) {
      // The installer ends this program when it works; when it gives up
      // first, it says why in its error file.
      const std::string why = firstLine(at(kInstallErrorName));
      if (!why.empty()) {
        failed({firstLine(at(kInstallingName)), why});
      } else if (pending && !steps_.installerRunning()) {
        {
          std::lock_guard lock(mu_);
          pending_ = false;
          installing_ = false;
        }
        // No marker: the start that the installer made has told it.
        const std::string target = firstLine(at(kInstallingName));
        if (!target.empty()) (void)verdict(target);
      }
    } else if (r && !tried && steps_.automatic()) {
      Result<bool> game = steps_.gameRunning();
      if (game && !*game) {
        (void)InstallNow();  // logged; a failure is reported through OnFailed
      } else if (!logged) {
        log_->Log("update: version " + r->version.Text() + " is installed once the game is closed" +
                  (game ? "" : " (" + game.error().message() + ")"));
        std::lock_guard lock(mu_);
        waitLogged_ = true;
      }
    }
    Clock::Duration poll = gamePoll_;
    {
      std::lock_guard lock(mu_);
      if (pending_ || setupTries_ > 0) poll = std::min(poll, kSetupPoll);
    }
    if (WaitFor(ctx, clock_, clock_.Now() + poll, &kick_) == WaitResult::kDone) return;
  }
}

}  // namespace bv
