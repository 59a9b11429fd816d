/*
 * Carries a question or message from a task's thread to the GLib loop and blocks the task until it
 * is done. show queues the request and waits, onLoop presents it, and finish or Close marks it
 * done and wakes the waiters. The mutex guards the closed flag, the waiting list and each
 * request's outcome.
 */
#include "platform/posix/loop_dialogs.h"

#include <algorithm>
#include <utility>

namespace bv {

// What one call on the loop needs; freed by GLib once the call ran or the
// source went.
struct LoopDialogs::Call {
  std::shared_ptr<LoopDialogs> self;
  std::shared_ptr<Request> request;
};

std::shared_ptr<LoopDialogs> LoopDialogs::New(GMainContext* context, Present present) {
  return std::shared_ptr<LoopDialogs>(new LoopDialogs(context, std::move(present)));
}

std::optional<bool> LoopDialogs::Ask(const std::string& question) { return show(true, question); }

bool LoopDialogs::Tell(const std::string& message) { return show(false, message).has_value(); }

std::optional<bool> LoopDialogs::show(bool question, const std::string& text) {
  // The loop's own thread would wait here for a callback that only it can run.
  if (g_main_context_is_owner(context_)) return std::nullopt;
  auto request = std::make_shared<Request>();
  request->question = question;
  request->text = text;
  {
    std::lock_guard lock(mu_);
    if (closed_) return std::nullopt;
    // Added under the same lock as the closed_ check, so Close either turns this request away or
    // finds it in the list and ends it.
    waiting_.push_back(request);
  }
  g_main_context_invoke_full(context_, G_PRIORITY_DEFAULT, &LoopDialogs::onLoop,
                             new Call{shared_from_this(), request},
                             [](gpointer data) { delete static_cast<Call*>(data); });
  std::unique_lock lock(mu_);
  // One condition variable serves all requests, so a wake-up may be for another one; the predicate
  // checks this request's own flag.
  cv_.wait(lock, [&] { return request->done; });
  std::erase(waiting_, request);
  return request->answer;
}

gboolean LoopDialogs::onLoop(gpointer data) {
  auto* call = static_cast<Call*>(data);
  std::shared_ptr<LoopDialogs> self = call->self;
  std::shared_ptr<Request> request = call->request;
  {
    std::lock_guard lock(self->mu_);
    if (request->done) return G_SOURCE_REMOVE;  // closed meanwhile
  }
  // Called without the lock, since an answer given straight away runs finish, which takes it. The
  // captured pointers keep both objects alive while the dialog is open.
  self->present_(request->question, request->text,
                 [self, request](bool answer) { self->finish(request, answer); });
  return G_SOURCE_REMOVE;
}

void LoopDialogs::finish(const std::shared_ptr<Request>& request, std::optional<bool> answer) {
  std::lock_guard lock(mu_);
  // The first outcome stands: an answer arriving after Close is dropped.
  if (request->done) return;
  request->done = true;
  request->answer = answer;
  cv_.notify_all();
}

void LoopDialogs::Close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  // answer stays empty, so Ask returns nullopt and Tell returns false.
  for (const std::shared_ptr<Request>& request : waiting_) request->done = true;
  cv_.notify_all();
}

}  // namespace bv
