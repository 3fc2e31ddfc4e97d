// Prints where a person clicks on the panel, in pixels from its client area's top-left corner, as
// shell assignments (LED3_X=143 ...), for scripts that drive the real window with xdotool
// (scripts/screenshot). Built, not installed.
#include "PanelGeometry.h"

#include <cstdio>

namespace {

void print(const char *name, QPoint p)
{
    std::printf("%s_X=%d\n%s_Y=%d\n", name, p.x(), name, p.y());
}

} // namespace

int main()
{
    using namespace PanelGeometry;
    std::printf("CLIENT_WIDTH=%d\nCLIENT_HEIGHT=%d\n", ClientSize.width(), ClientSize.height());
    for (int i = 0; i < 7; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "LED%d", i + 1);
        print(name, tickBox(i));
    }
    print("LEVEL1_LEFT", leftArrow(HScroll1));
    print("LEVEL1_RIGHT", rightArrow(HScroll1));
    print("LEVEL2_LEFT", leftArrow(HScroll2));
    print("LEVEL2_RIGHT", rightArrow(HScroll2));
    print("TEXTIN", centre(TextIn));
    print("EXIT", centre(Command1));
    return 0;
}
