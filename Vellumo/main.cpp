#include "App.h"
#include "MainView.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    VellumoApp::configure(app);
    MainView window;
    window.show();
    return app.exec();
}
