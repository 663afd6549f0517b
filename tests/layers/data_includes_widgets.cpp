// Must not build: the data layer sees no widgets.
#include <QWidget>
