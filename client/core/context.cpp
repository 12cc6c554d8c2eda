/*
 * Keeps the installed context as a plain, unowned pointer, which must be set before
 * Context::current() is called.
 */
#include "client/core/context.h"

namespace farm {
namespace {
Context* g_current = nullptr;
}

Context::Context(eng::App& app, Settings settings) : app_(app), settings_(std::move(settings)) {}

Context::~Context() {
  while (!slots_.empty()) slots_.pop_back();
  // Cleared only after the singletons are gone, so their destructors can still call
  // Context::current().
  if (g_current == this) g_current = nullptr;
}

Context& Context::current() { return *g_current; }
bool Context::installed() { return g_current != nullptr; }
void Context::install(Context* context) { g_current = context; }

}  // namespace farm
