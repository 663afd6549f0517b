/*
 * Exposes TQuadrix to Qt Designer through fixed strings for its name, group, help texts and
 * header, a form snippet that also declares the class to uic, and a widget factory. initialize
 * stores Designer's core once. createWidget checks that stored core to decide whether a new grid
 * shows the design preview.
 */
#include "QuadrixDesignerPlugin.h"

#include <Quadrix/TQuadrix.h>

#include <QIcon>

QuadrixDesignerPlugin::QuadrixDesignerPlugin(QObject* parent) : QObject(parent) {}

QString QuadrixDesignerPlugin::name() const { return QStringLiteral("TQuadrix"); }
QString QuadrixDesignerPlugin::group() const { return QStringLiteral("Quadrix"); }

QString QuadrixDesignerPlugin::toolTip() const {
    return QStringLiteral("Cross-tab grid: X records as columns, Y records as rows, Z records in the cells");
}

QString QuadrixDesignerPlugin::whatsThis() const {
    return QStringLiteral(
        "TQuadrix shows three data sets as one matrix. Set the key and shown fields here; bind the sources "
        "(setSourceX, setSourceY, setSourceZ) and activate the grid (setActive) in code.");
}

QString QuadrixDesignerPlugin::includeFile() const { return QStringLiteral("Quadrix/TQuadrix.h"); }
QIcon QuadrixDesignerPlugin::icon() const { return {}; }
bool QuadrixDesignerPlugin::isContainer() const { return false; }

// The snippet places a 400 by 160 grid named quadrix; its customwidget block gives uic the base
// class QAbstractScrollArea and the same global header that includeFile returns.
QString QuadrixDesignerPlugin::domXml() const {
    return QStringLiteral(R"(<ui language="c++">
 <widget class="TQuadrix" name="quadrix">
  <property name="geometry">
   <rect><x>0</x><y>0</y><width>400</width><height>160</height></rect>
  </property>
 </widget>
 <customwidgets>
  <customwidget>
   <class>TQuadrix</class>
   <extends>QAbstractScrollArea</extends>
   <header location="global">Quadrix/TQuadrix.h</header>
  </customwidget>
 </customwidgets>
</ui>
)");
}

bool QuadrixDesignerPlugin::isInitialized() const { return initialized_; }

void QuadrixDesignerPlugin::initialize(QDesignerFormEditorInterface* core) {
    // Later calls keep the first core, because initialized_ is never reset.
    if (initialized_) return;
    core_ = core;
    initialized_ = true;
}

QWidget* QuadrixDesignerPlugin::createWidget(QWidget* parent) {
    auto* grid = new TQuadrix(parent);
    // core_ stays null unless initialize ran first, so the preview depends only on that earlier
    // call.
    if (core_) grid->SetDesignPreview(true);
    return grid;
}
