#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <set>
#include <string>

#include <windows.h>
#include <ddraw.h>

#include "directdraw_error.h"

using kelmwdsp::directdraw_error;
using kelmwdsp::ErrorText;

namespace {

const char* const unrecognized = "Unrecognized error value.";

// Every result code of DirectDraw's table with its documented value: the
// header must give the value, and the table a sentence of its own.
struct Code {
    HRESULT code;
    std::uint32_t value;
};
const Code codes[] = {
    {DD_OK, 0x00000000u},
    {DDERR_UNSUPPORTED, 0x80004001u},
    {DDERR_GENERIC, 0x80004005u},
    {DDERR_OUTOFMEMORY, 0x8007000Eu},
    {DDERR_OUTOFVIDEOMEMORY, 0x8876017Cu},
    {DDERR_INVALIDPARAMS, 0x80070057u},
    {DDERR_ALREADYINITIALIZED, 0x88760005u},
    {DDERR_CANNOTATTACHSURFACE, 0x8876000Au},
    {DDERR_CANNOTDETACHSURFACE, 0x88760014u},
    {DDERR_CURRENTLYNOTAVAIL, 0x88760028u},
    {DDERR_EXCEPTION, 0x88760037u},
    {DDERR_HEIGHTALIGN, 0x8876005Au},
    {DDERR_INCOMPATIBLEPRIMARY, 0x8876005Fu},
    {DDERR_INVALIDCAPS, 0x88760064u},
    {DDERR_INVALIDCLIPLIST, 0x8876006Eu},
    {DDERR_INVALIDMODE, 0x88760078u},
    {DDERR_INVALIDOBJECT, 0x88760082u},
    {DDERR_INVALIDPIXELFORMAT, 0x88760091u},
    {DDERR_INVALIDRECT, 0x88760096u},
    {DDERR_LOCKEDSURFACES, 0x887600A0u},
    {DDERR_NO3D, 0x887600AAu},
    {DDERR_NOALPHAHW, 0x887600B4u},
    {DDERR_NOCLIPLIST, 0x887600CDu},
    {DDERR_NOCOLORCONVHW, 0x887600D2u},
    {DDERR_NOCOOPERATIVELEVELSET, 0x887600D4u},
    {DDERR_NOCOLORKEY, 0x887600D7u},
    {DDERR_NOCOLORKEYHW, 0x887600DCu},
    {DDERR_NOEXCLUSIVEMODE, 0x887600E1u},
    {DDERR_NOFLIPHW, 0x887600E6u},
    {DDERR_NOGDI, 0x887600F0u},
    {DDERR_NOMIRRORHW, 0x887600FAu},
    {DDERR_NOTFOUND, 0x887600FFu},
    {DDERR_NOOVERLAYHW, 0x88760104u},
    {DDERR_NORASTEROPHW, 0x88760118u},
    {DDERR_NOROTATIONHW, 0x88760122u},
    {DDERR_NOSTRETCHHW, 0x88760136u},
    {DDERR_NOT4BITCOLOR, 0x8876013Cu},
    {DDERR_NOT4BITCOLORINDEX, 0x8876013Du},
    {DDERR_NOT8BITCOLOR, 0x88760140u},
    {DDERR_NOTEXTUREHW, 0x8876014Au},
    {DDERR_NOVSYNCHW, 0x8876014Fu},
    {DDERR_NOZBUFFERHW, 0x88760154u},
    {DDERR_NOZOVERLAYHW, 0x8876015Eu},
    {DDERR_OUTOFCAPS, 0x88760168u},
    {DDERR_OVERLAYCANTCLIP, 0x8876017Eu},
    {DDERR_OVERLAYCOLORKEYONLYONEACTIVE, 0x88760180u},
    {DDERR_PALETTEBUSY, 0x88760183u},
    {DDERR_COLORKEYNOTSET, 0x88760190u},
    {DDERR_SURFACEALREADYATTACHED, 0x8876019Au},
    {DDERR_SURFACEALREADYDEPENDENT, 0x887601A4u},
    {DDERR_SURFACEBUSY, 0x887601AEu},
    {DDERR_SURFACEISOBSCURED, 0x887601B8u},
    {DDERR_SURFACELOST, 0x887601C2u},
    {DDERR_SURFACENOTATTACHED, 0x887601CCu},
    {DDERR_TOOBIGHEIGHT, 0x887601D6u},
    {DDERR_TOOBIGSIZE, 0x887601E0u},
    {DDERR_TOOBIGWIDTH, 0x887601EAu},
    {DDERR_UNSUPPORTEDFORMAT, 0x887601FEu},
    {DDERR_UNSUPPORTEDMASK, 0x88760208u},
    {DDERR_VERTICALBLANKINPROGRESS, 0x88760219u},
    {DDERR_WASSTILLDRAWING, 0x8876021Cu},
    {DDERR_XALIGN, 0x88760230u},
    {DDERR_INVALIDDIRECTDRAWGUID, 0x88760231u},
    {DDERR_DIRECTDRAWALREADYCREATED, 0x88760232u},
    {DDERR_NODIRECTDRAWHW, 0x88760233u},
    {DDERR_PRIMARYSURFACEALREADYEXISTS, 0x88760234u},
    {DDERR_NOEMULATION, 0x88760235u},
    {DDERR_REGIONTOOSMALL, 0x88760236u},
    {DDERR_CLIPPERISUSINGHWND, 0x88760237u},
    {DDERR_NOCLIPPERATTACHED, 0x88760238u},
    {DDERR_NOHWND, 0x88760239u},
    {DDERR_HWNDSUBCLASSED, 0x8876023Au},
    {DDERR_HWNDALREADYSET, 0x8876023Bu},
    {DDERR_NOPALETTEATTACHED, 0x8876023Cu},
    {DDERR_NOPALETTEHW, 0x8876023Du},
    {DDERR_BLTFASTCANTCLIP, 0x8876023Eu},
    {DDERR_NOBLTHW, 0x8876023Fu},
    {DDERR_NODDROPSHW, 0x88760240u},
    {DDERR_OVERLAYNOTVISIBLE, 0x88760241u},
    {DDERR_NOOVERLAYDEST, 0x88760242u},
    {DDERR_INVALIDPOSITION, 0x88760243u},
    {DDERR_NOTAOVERLAYSURFACE, 0x88760244u},
    {DDERR_EXCLUSIVEMODEALREADYSET, 0x88760245u},
    {DDERR_NOTFLIPPABLE, 0x88760246u},
    {DDERR_CANTDUPLICATE, 0x88760247u},
    {DDERR_NOTLOCKED, 0x88760248u},
    {DDERR_CANTCREATEDC, 0x88760249u},
    {DDERR_NODC, 0x8876024Au},
    {DDERR_WRONGMODE, 0x8876024Bu},
    {DDERR_IMPLICITLYCREATED, 0x8876024Cu},
    {DDERR_NOTPALETTIZED, 0x8876024Du},
};

TEST(ErrorText, KnowsEveryDirectDrawCode) {
    ASSERT_EQ(std::size(codes), 91u);
    std::set<std::string> sentences;
    for (const Code& c : codes) {
        EXPECT_EQ(static_cast<std::uint32_t>(c.code), c.value) << std::hex << "code 0x" << c.value;
        const char* text = ErrorText(c.code);
        ASSERT_NE(text, nullptr);
        EXPECT_STRNE(text, unrecognized) << std::hex << "code 0x" << c.value;
        EXPECT_EQ(std::strchr(text, '\n'), nullptr);
        sentences.insert(text);
    }
    EXPECT_EQ(sentences.size(), 90u) << "only the two out-of-memory codes share a sentence";
}

TEST(ErrorText, GivesTheDocumentedSentences) {
    struct Case {
        HRESULT code;
        const char* text;
    };
    const Case cases[] = {
        {DD_OK, "No error."},
        {DDERR_GENERIC, "Generic failure."},
        {DDERR_UNSUPPORTED, "Action not supported."},
        {DDERR_OUTOFMEMORY, "DirectDraw does not have enough memory to perform the operation."},
        {DDERR_OUTOFVIDEOMEMORY, "DirectDraw does not have enough memory to perform the operation."},
        {DDERR_INVALIDPARAMS, "One or more of the parameters passed to the function are incorrect."},
        {DDERR_INVALIDMODE, "DirectDraw does not support the requested mode."},
        {DDERR_EXCLUSIVEMODEALREADYSET,
         "An attempt was made to set the cooperative level when it was already set to exclusive."},
        {DDERR_WRONGMODE, "This surface can not be restored because it was created in a different mode."},
        {1, unrecognized},
        {static_cast<HRESULT>(0x88760001u), unrecognized},
        {static_cast<HRESULT>(0x8876024Eu), unrecognized},
        {-1, unrecognized},
    };
    for (const Case& c : cases) EXPECT_STREQ(ErrorText(c.code), c.text) << std::hex << "code 0x" << c.code;
}

TEST(DirectDrawError, MessageIsTheTextDirectlyFollowedByTheSentence) {
    const directdraw_error error("画面モードの変更に失敗しました", DDERR_INVALIDMODE);
    EXPECT_EQ(error.message(), std::string("画面モードの変更に失敗しました") +
                                   "DirectDraw does not support the requested mode.");
    EXPECT_EQ(directdraw_error("", 12345).message(), unrecognized);
}

TEST(DirectDrawError, IsCaughtAsAFrameworkExceptionAndNotAsAStandardOne) {
    bool caughtAsFramework = false;
    try {
        try {
            throw directdraw_error("表バッファの作成に失敗しました", DDERR_OUTOFVIDEOMEMORY);
        } catch (const std::exception&) {
            ADD_FAILURE() << "a standard exception handler caught a directdraw_error";
        }
    } catch (const kelm_exception& e) {
        caughtAsFramework = true;
        EXPECT_EQ(e.message(), std::string("表バッファの作成に失敗しました") +
                                   "DirectDraw does not have enough memory to perform the operation.");
    }
    EXPECT_TRUE(caughtAsFramework);
}

}  // namespace
