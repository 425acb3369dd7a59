// Must not compile as a source of the text model: the model links Qt Core alone.
#include <QtWidgets/QWidget>
