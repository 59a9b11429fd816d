// Dialogs shown on a GLib main loop (the tray icon's GTK loop) for tasks on
// other threads: each request is handed to the loop and the task waits for
// the answer, or for Close, which ends every wait.
#pragma once

#include <glib.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/dialog_host.h"

namespace bv {

class LoopDialogs : public DialogHost, public std::enable_shared_from_this<LoopDialogs> {
 public:
  // Runs on the loop: shows the dialog and calls `answer` once, on the
  // loop, when the user has answered (a message's answer does not matter).
  using Present =
      std::function<void(bool question, const std::string& text, std::function<void(bool)> answer)>;

  // `context` is the loop's, and must outlive every request.
  static std::shared_ptr<LoopDialogs> New(GMainContext* context, Present present);

  // Nothing after Close, and on the loop's own thread (it cannot wait for
  // itself).
  std::optional<bool> Ask(const std::string& question) override;
  bool Tell(const std::string& message) override;

  // Any thread: every waiting request ends without an answer, and later ones
  // at once; dialogs still on the screen are left to the loop's end.
  void Close();

 private:
  struct Call;
  struct Request {
    bool question = false;
    std::string text;
    bool done = false;
    std::optional<bool> answer;
  };

  LoopDialogs(GMainContext* context, Present present)
      : context_(context), present_(std::move(present)) {}
  std::optional<bool> show(bool question, const std::string& text);
  static gboolean onLoop(gpointer data);
  void finish(const std::shared_ptr<Request>& request, std::optional<bool> answer);

  GMainContext* context_;
  Present present_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool closed_ = false;
  std::vector<std::shared_ptr<Request>> waiting_;
};

}  // namespace bv
