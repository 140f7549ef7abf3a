#include "orchard.h"

#include <windows.h>

#include "orchard_main.h"

namespace orchard {

void Orchard::Initialize() {
    GetApplication()->SetFullScreen(false);
    GetDirector()->maxCatchUp = 4;
    GetDisplayManager()->SetMode(640, 480, 24);
    AddActor(new OrchardMain(this));
}

void Orchard::OnSetCursor(kelmiapp::IDirector*) { SetCursor(LoadCursorA(nullptr, IDC_ARROW)); }

void Orchard::OnKeyF4() { GetApplication()->SetFullScreen(!GetApplication()->IsFullScreen()); }

}  // namespace orchard
