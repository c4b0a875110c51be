#include "base/Activity.h"

#include <exception>
#include <utility>

namespace morlan {

namespace {

thread_local std::string failed;

}  // namespace

Activity::Activity(std::string what) : what_(std::move(what)), exceptionsAtStart_(std::uncaught_exceptions()) {}

Activity::~Activity() {
  // Moved, not copied: when memory has run out, no allocation may happen here.
  if (std::uncaught_exceptions() > exceptionsAtStart_ && failed.empty()) failed = std::move(what_);
}

const std::string& Activity::Failed() { return failed; }

void Activity::ForgetFailed() { failed.clear(); }

}  // namespace morlan
