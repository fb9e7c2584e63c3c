/*
 * Builds a small Qt 3D scene around an OBJ mesh and wraps it in an ordinary widget.
 * createMachineModelView asks platformDraws3d first; where an OpenGL context can be made it opens
 * a Qt3DWindow, fills it through buildMachineScene and embeds it, otherwise it returns an empty
 * QWidget. Callers can treat both results alike, as a child of the parent they passed.
 */
#include "printing/machine/machine_model_view.h"

#include <Qt3DCore/QEntity>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QForwardRenderer>
#include <Qt3DExtras/QOrbitCameraController>
#include <Qt3DExtras/QPhongMaterial>
#include <Qt3DExtras/Qt3DWindow>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QMesh>
#include <Qt3DRender/QPointLight>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QVBoxLayout>

namespace kv {

// Both entities are children of `root` and are deleted with it, so the returned pointer is
// borrowed. Parenting alone does not activate a mesh, material or transform: each also needs
// addComponent().
Qt3DCore::QEntity* buildMachineScene(Qt3DCore::QEntity* root) {
  auto* model = new Qt3DCore::QEntity(root);
  model->setObjectName(QStringLiteral("machineModel"));
  auto* mesh = new Qt3DRender::QMesh(model);
  mesh->setSource(QUrl(QString::fromLatin1(kMachineModelSource)));
  auto* material = new Qt3DExtras::QPhongMaterial(model);
  material->setDiffuse(QColor(0xBF, 0xD7, 0x30));
  auto* transform = new Qt3DCore::QTransform(model);
  model->addComponent(mesh);
  model->addComponent(material);
  model->addComponent(transform);

  auto* light = new Qt3DCore::QEntity(root);
  auto* point = new Qt3DRender::QPointLight(light);
  auto* lightTransform = new Qt3DCore::QTransform(light);
  lightTransform->setTranslation(QVector3D(2, 3, 4));
  light->addComponent(point);
  light->addComponent(lightTransform);
  return model;
}

bool platformDraws3d() {
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
  // A display without a working OpenGL (a bare X server, a remote session) gets the placeholder.
  QOpenGLContext probe;
  return probe.create() && probe.isValid();
}

QWidget* createMachineModelView(QWidget* parent) {
  if (!platformDraws3d()) {
    auto* placeholder = new QWidget(parent);
    placeholder->setObjectName(QStringLiteral("machineModelPlaceholder"));
    return placeholder;
  }
  auto* window = new Qt3DExtras::Qt3DWindow();
  window->defaultFrameGraph()->setClearColor(Qt::transparent);
  auto* root = new Qt3DCore::QEntity();
  buildMachineScene(root);
  Qt3DRender::QCamera* camera = window->camera();
  // The eye stands about 3.1 units from the origin, between the near plane at 0.1 and the far
  // plane at 100.
  camera->lens()->setPerspectiveProjection(45.0f, 1.0f, 0.1f, 100.0f);
  camera->setPosition(QVector3D(1.6f, 1.2f, 2.4f));
  camera->setViewCenter(QVector3D(0, 0, 0));
  // Drag to turn the model around its centre.
  auto* controller = new Qt3DExtras::QOrbitCameraController(root);
  controller->setCamera(camera);
  window->setRootEntity(root);
  // The container takes ownership of the window, so deleting the container ends the 3D view too.
  QWidget* container = QWidget::createWindowContainer(window, parent);
  container->setObjectName(QStringLiteral("machineModelView"));
  container->setMinimumSize(120, 120);
  return container;
}

}  // namespace kv
