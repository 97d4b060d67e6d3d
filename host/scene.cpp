// Out-of-line parts of the host's scene interfaces, and the scene's animation time.

#include "host/scene.h"

#include "host/sim/scene.h"

Animatable::~Animatable() = default;

int GetTicksPerFrame() {
  const sim::Scene* scene = sim::CurrentScene();
  return scene ? scene->TicksPerFrame() : 160;
}
