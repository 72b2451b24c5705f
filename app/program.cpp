/*
 * Builds one Reader and runs its phases in order; page_ is handed store_ and video_, which are
 * declared before it.
 */
#include "app/app.h"

namespace folio::app {

Reader::Reader(platform::Platform& platform)
    : platform_(platform),
      video_(platform),
      store_(platform),
      page_(platform, store_, video_),
      sprites_(platform),
      input_(platform) {}

void RunProgram(platform::Platform& platform) {
  Reader reader(platform);
  reader.StartUp();
  reader.RunInteractionLoop();
  reader.Shutdown();
}

}  // namespace folio::app
