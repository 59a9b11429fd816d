/*
 * Fetches the release feed and its signature, decides whether this installation is offered the
 * release, and fetches the download on request. The public Check and Download wrap private
 * namesakes that do the work, so that errors are logged in one place. The signature is verified
 * over the raw bytes before any of them are parsed, and the remembered version changes only after
 * the checks that can refuse a feed. Download measures what it gets against the size and hash in
 * the Release it is given.
 */
#include "update/checker.h"

#include "base/path_text.h"
#include "base/sha256.h"
#include "platform/files.h"

namespace bv {
namespace {

// Refusals and failures of one check are told apart in the log.
Error refused(const std::string& feed, const Error& why) { return Wrap(why, "refused " + feed); }

bool hasField(const std::string& comment, const std::string& field) {
  // minisign's own comment is "timestamp:<n>\tfile:<name>\thashed"; any
  // blank-separated form is accepted.
  size_t at = 0;
  // Fields are compared whole, so "file:linux.json" does not match "file:linux.json.old". `at` may
  // equal the size, which compare allows and which stands for an empty last field.
  while (at <= comment.size()) {
    size_t end = comment.find_first_of(" \t", at);
    if (end == std::string::npos) end = comment.size();
    if (comment.compare(at, end - at, field) == 0) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

// The later members are built from settings_, since the parameter has been moved from by then;
// this relies on settings_ being declared first. memory and clock are kept as references and must
// outlive the checker.
UpdateChecker::UpdateChecker(UpdateSettings settings, UpdateMemory& memory,
                             std::shared_ptr<Logger> log, const Clock& clock)
    : settings_(std::move(settings)),
      memory_(memory),
      log_(std::move(log)),
      clock_(clock),
      feedName_(settings_.system + ".json"),
      feedHttp_(settings_.feedLimit),
      downloadHttp_(settings_.downloadLimit) {}

Result<std::string> UpdateChecker::fetch(const Context& ctx, const HttpClient& http,
                                         const std::string& url, size_t limit) const {
  HttpRequest req;
  req.method = "GET";
  req.url = url;
  req.headers.push_back({"User-Agent", "BrisvaneCompanion/" + settings_.version});
  // One byte beyond the limit tells a body at the limit from a longer one.
  req.body_limit = [limit](int status) { return status == 200 ? limit + 1 : 0; };
  Result<HttpResponse> resp = http.Do(ctx, req);
  if (!resp) return Fail(resp.error());
  // Tested before the body's error, because no body is asked for with another status.
  if (resp->status != 200) return Fail(url + ": server returned " + resp->status_text);
  if (resp->body_error) return Fail(resp->body_error);
  if (resp->body_cut || resp->body.size() > limit) {
    return Fail(url + ": more than " + std::to_string(limit) + " bytes");
  }
  return std::move(resp->body);
}

Result<std::optional<Release>> UpdateChecker::Check(const Context& ctx) {
  Result<std::optional<Release>> got = check(ctx);
  if (!got) {
    log_->Log("update: " + got.error().message());
  } else if (!*got) {
    // check() logged why nothing is offered.
  } else {
    log_->Log("update: version " + (*got)->version.Text() + " is available (running " +
              settings_.running + ")");
  }
  return got;
}

Result<std::optional<Release>> UpdateChecker::check(const Context& ctx) {
  const std::string& feed = feedName_;
  // Without a key no feed could be accepted, so nothing is requested.
  if (settings_.keys.empty()) return Fail("updates are off: this build trusts no release key");
  const std::string url = settings_.server + "/companion/" + feed;
  Result<std::string> body = fetch(ctx, feedHttp_, url, kMaxFeedBytes);
  if (!body) return Fail(Wrap(body.error(), "cannot check"));
  // If the feed is replaced between the two requests, the pair does not match and this check ends
  // in a refusal.
  Result<std::string> sig = fetch(ctx, feedHttp_, url + ".minisig", 4096);
  if (!sig) return Fail(Wrap(sig.error(), "cannot check"));

  Result<std::string> comment = VerifyMinisign(*body, *sig, settings_.keys);
  if (!comment) return Fail(refused(feed, comment.error()));
  // A signature covers the bytes but not the name they are served under; the name in the signed
  // comment ties them to this feed.
  if (!hasField(*comment, "file:" + feed)) {
    return Fail(refused(feed, Error::New("its signature is for another file (trusted comment \"" +
                                         *comment + "\")")));
  }
  Result<Release> r = ParseFeed(*body);
  if (!r) return Fail(refused(feed, r.error()));
  if (r->system != settings_.system) {
    return Fail(refused(feed, Error::New("it is for the system \"" + r->system + "\"")));
  }
  // A feed counts as expired from the very second it states.
  if (r->expires <= clock_.WallNow()) {
    return Fail(refused(feed, Error::New("it expired at " + UtcTimeText(r->expires))));
  }
  if (Error err = CheckUpdateAddress("the download address", r->url)) {
    return Fail(refused(feed, err));
  }
  if (Error err = CheckUpdateAddress("the release notes address", r->notes)) {
    return Fail(refused(feed, err));
  }
  if (r->size > kMaxUpdateBytes) {
    return Fail(refused(
        feed, Error::New("its download of " + std::to_string(r->size) +
                         " bytes is over the limit of " + std::to_string(kMaxUpdateBytes))));
  }
  std::optional<ReleaseVersion> highest = ReleaseVersion::Parse(memory_.HighestSeen());
  // An equal version passes: with 1.4.0 remembered, 1.3.0 is refused and 1.4.0 goes on. If the
  // remembered text does not parse, the test is skipped and this feed sets the mark.
  if (highest && r->version < *highest) {
    return Fail(
        refused(feed, Error::New("its version " + r->version.Text() + " is lower than version " +
                                 highest->Text() + " seen before")));
  }
  // Raised even when the release is not offered below, so that later feeds are measured against
  // it. Nothing is saved when the version is unchanged.
  if (!highest || *highest < r->version) memory_.SetHighestSeen(r->version.Text());

  std::optional<ReleaseVersion> running = ReleaseVersion::Parse(settings_.running);
  // If the running version does not parse, this test is skipped and the rollout alone decides.
  if (running && r->version <= *running) {
    log_->Log("update: no newer version (" + feed + " offers " + r->version.Text() + ", running " +
              settings_.running + ")");
    // An empty optional inside a successful Result: nothing on offer, but no error either.
    return std::optional<Release>();
  }
  // Numbers run from 0 to 99, so a rollout of 25 admits 0 to 24, 100 admits all and 0 none. As the
  // number is kept, raising the percentage only adds installations.
  if (memory_.RolloutNumber() >= r->rollout) {
    log_->Log("update: version " + r->version.Text() + " is offered to " +
              std::to_string(r->rollout) + "% of installations, not yet to this one");
    return std::optional<Release>();
  }
  return std::optional<Release>(std::move(*r));
}

Error UpdateChecker::Download(const Context& ctx, const Release& release,
                              const std::filesystem::path& path) {
  Error err = download(ctx, release, path);
  if (err) {
    log_->Log("update: download of version " + release.version.Text() + ": " + err.message());
  } else {
    log_->Log("update: version " + release.version.Text() +
              " downloaded and verified: " + PathToUtf8(path));
  }
  return err;
}

Error UpdateChecker::download(const Context& ctx, const Release& release,
                              const std::filesystem::path& path) {
  // Address and size are tested again because the release is a parameter and need not come
  // straight from check().
  if (Error err = CheckUpdateAddress("the download address", release.url)) return err;
  if (release.size > kMaxUpdateBytes) return Error::New("the stated size is over the limit");
  // The stated size is the limit, so a longer body already fails in fetch; the next test catches a
  // shorter one.
  Result<std::string> body = fetch(ctx, downloadHttp_, release.url, release.size);
  if (!body) return body.error();
  if (body->size() != release.size) {
    return Error::New("got " + std::to_string(body->size()) + " bytes, the feed states " +
                      std::to_string(release.size));
  }
  if (Sha256Hex(*body) != release.sha256) {
    return Error::New("its SHA-256 is not the feed's");
  }
  // The disk is first touched here, so the failures above leave an existing file at path as it
  // was.
  if (Error err = MakeDirs(path.parent_path())) return err;
  return WriteFileAtomic(path, *body);
}

}  // namespace bv
