// The demo answers the stand-in service gives when it runs on its own (`make run`).
#pragma once

namespace standin {

class StandinService;

void installDemoData(StandinService& service);

}  // namespace standin
