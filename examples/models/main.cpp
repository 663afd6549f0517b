// The item-model example: a table of order items and the grid beside it.
#include "OrdersWindow.h"
#include <Quadrix/ui/Application.h>

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    TOrdersWindow window;
    app.RegisterForm(&window);
    return app.Run();
}
