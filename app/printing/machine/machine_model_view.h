#pragma once
// The interactive 3D view of the machine's OBJ model. It needs OpenGL, so it is only created on
// a platform that draws; elsewhere (offscreen tests) an empty box stands in its place.
#include <QWidget>

namespace Qt3DCore {
class QEntity;
}

namespace kv {

inline constexpr const char* kMachineModelSource = "qrc:/assets/cube/cube.obj";

// Adds the model's mesh, material and transform under `root`; needs no window.
Qt3DCore::QEntity* buildMachineScene(Qt3DCore::QEntity* root);

// True where the platform can draw a 3D view.
bool platformDraws3d();

// The view, or a placeholder where the platform cannot draw.
QWidget* createMachineModelView(QWidget* parent);

}  // namespace kv
