// The sales example: `quadrix-sales-example [file.csv]`, the shipped sales.csv by default.
#include "SalesWindow.h"
#include <Quadrix/ui/Application.h>

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    TSalesWindow window(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(QUADRIX_SALES_CSV));
    app.RegisterForm(&window);
    return app.Run();
}
