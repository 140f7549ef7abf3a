#include "ambleton.h"

#include <windows.h>

#include "game_main.h"

void Ambleton::Initialize() {
    GetApplication()->SetFullScreen(false);
    GetDirector()->maxCatchUp = 4;
    GetDisplayManager()->SetMode(640, 480, 24);
    AddActor(new SceneManager(this));
}

void Ambleton::OnSetCursor(kelmiapp::IDirector*) { SetCursor(LoadCursorA(nullptr, IDC_ARROW)); }

void Ambleton::OnKeyF4() { GetApplication()->SetFullScreen(!GetApplication()->IsFullScreen()); }

void SceneManager::Initialize() { game->AddActor(new GameMain(game, this)); }
