#include "engine/os/PageRequests.h"

namespace engine {

namespace {
PageRequests* test_page = nullptr;
}  // namespace

#ifdef __EMSCRIPTEN__
// Defined by engine/os/web/PageRequestsWeb.cpp.
PageRequests* web_page_requests();
#endif

PageRequests* PageRequests::get() {
  if (test_page) return test_page;
#ifdef __EMSCRIPTEN__
  return web_page_requests();
#else
  return nullptr;
#endif
}

void PageRequests::install_for_tests(PageRequests* page) { test_page = page; }

}  // namespace engine
