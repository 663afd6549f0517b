#pragma once
// Qt Designer's custom-widget plugin for TQuadrix: the grid in the widget box
// (group "Quadrix"), its properties in the property editor, and in the form a
// small sample matrix (TQuadrix::SetDesignPreview) in place of the empty
// cells of a grid without data. Forms saved with it name the header
// <Quadrix/TQuadrix.h>, which uic's code includes.
//
// Designer and QUiLoader look for it in the "designer" folder of each plugin
// path: it is installed into ${libdir}/qt6/plugins/designer, which is Qt's own
// under the prefix /usr; for another prefix set QT_PLUGIN_PATH to
// <prefix>/<libdir>/qt6/plugins (or call QUiLoader::addPluginPath).

#include <QObject>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

class QuadrixDesignerPlugin : public QObject, public QDesignerCustomWidgetInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QDesignerCustomWidgetInterface")
    Q_INTERFACES(QDesignerCustomWidgetInterface)
public:
    explicit QuadrixDesignerPlugin(QObject* parent = nullptr);

    QString name() const override;
    QString group() const override;
    QString toolTip() const override;
    QString whatsThis() const override;
    QString includeFile() const override;
    QIcon icon() const override;
    bool isContainer() const override;
    QString domXml() const override;
    bool isInitialized() const override;
    void initialize(QDesignerFormEditorInterface* core) override;
    // In Designer (initialized with its core) the grid shows the preview; a
    // program loading a form with QUiLoader gets a plain grid.
    QWidget* createWidget(QWidget* parent) override;

private:
    QDesignerFormEditorInterface* core_ = nullptr;
    bool initialized_ = false;
};
