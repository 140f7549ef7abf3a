#include "directdraw_error.h"

#include <ddraw.h>

namespace kelmwdsp {

const char* ErrorText(HRESULT code) {
    switch (code) {
        case DD_OK:
            return "No error.";
        case DDERR_UNSUPPORTED:
            return "Action not supported.";
        case DDERR_GENERIC:
            return "Generic failure.";
        case DDERR_OUTOFMEMORY:
        case DDERR_OUTOFVIDEOMEMORY:
            return "DirectDraw does not have enough memory to perform the operation.";
        case DDERR_INVALIDPARAMS:
            return "One or more of the parameters passed to the function are incorrect.";
        case DDERR_ALREADYINITIALIZED:
            return "The object has already been initialized.";
        case DDERR_CANNOTATTACHSURFACE:
            return "The surface cannot be attached to the requested surface.";
        case DDERR_CANNOTDETACHSURFACE:
            return "The surface cannot be detached from the requested surface.";
        case DDERR_CURRENTLYNOTAVAIL:
            return "Support for this operation is not available at the moment.";
        case DDERR_EXCEPTION:
            return "An exception occurred while the operation was being performed.";
        case DDERR_HEIGHTALIGN:
            return "The height of the rectangle is not a multiple of the required alignment.";
        case DDERR_INCOMPATIBLEPRIMARY:
            return "The primary surface requested does not match the existing primary surface.";
        case DDERR_INVALIDCAPS:
            return "One or more of the capability bits passed are incorrect.";
        case DDERR_INVALIDCLIPLIST:
            return "DirectDraw does not support the clip list provided.";
        case DDERR_INVALIDMODE:
            return "DirectDraw does not support the requested mode.";
        case DDERR_INVALIDOBJECT:
            return "DirectDraw received a pointer to an invalid DirectDraw object.";
        case DDERR_INVALIDPIXELFORMAT:
            return "The pixel format given is not valid.";
        case DDERR_INVALIDRECT:
            return "The rectangle given is not valid.";
        case DDERR_LOCKEDSURFACES:
            return "The operation cannot proceed because one or more surfaces are locked.";
        case DDERR_NO3D:
            return "No 3D hardware or emulation is present.";
        case DDERR_NOALPHAHW:
            return "No alpha acceleration hardware is present or available.";
        case DDERR_NOCLIPLIST:
            return "No clip list is available.";
        case DDERR_NOCOLORCONVHW:
            return "No hardware is present or available for colour conversion.";
        case DDERR_NOCOOPERATIVELEVELSET:
            return "The operation needs a cooperative level, and none has been set.";
        case DDERR_NOCOLORKEY:
            return "The surface has no colour key at present.";
        case DDERR_NOCOLORKEYHW:
            return "No hardware support for the destination colour key is present.";
        case DDERR_NOEXCLUSIVEMODE:
            return "The operation needs exclusive mode, and the application does not have it.";
        case DDERR_NOFLIPHW:
            return "Flipping visible surfaces is not supported.";
        case DDERR_NOGDI:
            return "No GDI is present.";
        case DDERR_NOMIRRORHW:
            return "No mirroring hardware is present or available.";
        case DDERR_NOTFOUND:
            return "The requested item was not found.";
        case DDERR_NOOVERLAYHW:
            return "No overlay hardware is present or available.";
        case DDERR_NORASTEROPHW:
            return "No hardware is present or available for the requested raster operation.";
        case DDERR_NOROTATIONHW:
            return "No rotation hardware is present or available.";
        case DDERR_NOSTRETCHHW:
            return "No hardware support for stretching is present.";
        case DDERR_NOT4BITCOLOR:
            return "The surface is not 4-bit colour palettised, and the operation needs one that is.";
        case DDERR_NOT4BITCOLORINDEX:
            return "The surface is not 4-bit colour indexed into an 8-bit palette, and the operation needs one that is.";
        case DDERR_NOT8BITCOLOR:
            return "The surface is not 8-bit colour, and the operation needs one that is.";
        case DDERR_NOTEXTUREHW:
            return "No texture mapping hardware is present or available.";
        case DDERR_NOVSYNCHW:
            return "No hardware support for vertical blank synchronisation is present.";
        case DDERR_NOZBUFFERHW:
            return "No hardware support for Z buffers is present.";
        case DDERR_NOZOVERLAYHW:
            return "The overlay surfaces cannot be ordered in Z: the hardware does not support it.";
        case DDERR_OUTOFCAPS:
            return "The hardware needed for the operation has already been allocated.";
        case DDERR_OVERLAYCANTCLIP:
            return "The hardware does not support clipping of overlays.";
        case DDERR_OVERLAYCOLORKEYONLYONEACTIVE:
            return "Only one colour key can be active on an overlay at a time.";
        case DDERR_PALETTEBUSY:
            return "Access to the palette is refused because another thread has locked it.";
        case DDERR_COLORKEYNOTSET:
            return "No source colour key has been set.";
        case DDERR_SURFACEALREADYATTACHED:
            return "The surface is already attached to the surface it is being attached to.";
        case DDERR_SURFACEALREADYDEPENDENT:
            return "The surface already depends on the surface it is being made dependent on.";
        case DDERR_SURFACEBUSY:
            return "Access to the surface is refused because another thread has locked it.";
        case DDERR_SURFACEISOBSCURED:
            return "Access to the surface is refused because it is obscured.";
        case DDERR_SURFACELOST:
            return "The surface memory is gone: the surface must be restored before it is used again.";
        case DDERR_SURFACENOTATTACHED:
            return "The surface to be detached is not attached.";
        case DDERR_TOOBIGHEIGHT:
            return "The requested height is too large.";
        case DDERR_TOOBIGSIZE:
            return "The requested size is too large, although its width and height may each be acceptable.";
        case DDERR_TOOBIGWIDTH:
            return "The requested width is too large.";
        case DDERR_UNSUPPORTEDFORMAT:
            return "The pixel format or FourCC requested is not supported.";
        case DDERR_UNSUPPORTEDMASK:
            return "The bit mask of the pixel format is not supported.";
        case DDERR_VERTICALBLANKINPROGRESS:
            return "A vertical blank is in progress.";
        case DDERR_WASSTILLDRAWING:
            return "The previous blit operation that is transferring to or from this surface is not complete.";
        case DDERR_XALIGN:
            return "The rectangle was not horizontally aligned as required.";
        case DDERR_INVALIDDIRECTDRAWGUID:
            return "The GUID passed is not a valid DirectDraw driver identifier.";
        case DDERR_DIRECTDRAWALREADYCREATED:
            return "A DirectDraw object for this driver has already been created in this process.";
        case DDERR_NODIRECTDRAWHW:
            return "No hardware-only DirectDraw object can be created: the driver has no hardware support.";
        case DDERR_PRIMARYSURFACEALREADYEXISTS:
            return "This process has already created a primary surface.";
        case DDERR_NOEMULATION:
            return "Software emulation is not available.";
        case DDERR_REGIONTOOSMALL:
            return "The region given to the clipper is too small.";
        case DDERR_CLIPPERISUSINGHWND:
            return "A clip list cannot be set on a clipper that is already watching a window.";
        case DDERR_NOCLIPPERATTACHED:
            return "No clipper is attached to the surface.";
        case DDERR_NOHWND:
            return "No window has been set: the cooperative level or the clipper needs one.";
        case DDERR_HWNDSUBCLASSED:
            return "The window has been subclassed by another DirectDraw object, so its state cannot be restored.";
        case DDERR_HWNDALREADYSET:
            return "The cooperative level window cannot be reset while surfaces or palettes exist.";
        case DDERR_NOPALETTEATTACHED:
            return "No palette is attached to the surface.";
        case DDERR_NOPALETTEHW:
            return "No hardware support for 16- or 256-colour palettes is present.";
        case DDERR_BLTFASTCANTCLIP:
            return "A fast blit cannot be made to a surface that has a clipper attached.";
        case DDERR_NOBLTHW:
            return "No blitter hardware is present.";
        case DDERR_NODDROPSHW:
            return "No DirectDraw raster operation hardware is present.";
        case DDERR_OVERLAYNOTVISIBLE:
            return "The position of the overlay was asked for while the overlay is hidden.";
        case DDERR_NOOVERLAYDEST:
            return "The position of the overlay was asked for before a destination was set for it.";
        case DDERR_INVALIDPOSITION:
            return "The position of the overlay on the destination is not allowed.";
        case DDERR_NOTAOVERLAYSURFACE:
            return "An overlay operation was asked of a surface that is not an overlay.";
        case DDERR_EXCLUSIVEMODEALREADYSET:
            return "An attempt was made to set the cooperative level when it was already set to exclusive.";
        case DDERR_NOTFLIPPABLE:
            return "A flip was asked of a surface that cannot be flipped.";
        case DDERR_CANTDUPLICATE:
            return "Primary surfaces and surfaces created implicitly cannot be duplicated.";
        case DDERR_NOTLOCKED:
            return "The surface was not locked, so it cannot be unlocked.";
        case DDERR_CANTCREATEDC:
            return "Windows cannot create any more device contexts.";
        case DDERR_NODC:
            return "No device context was ever created for this surface.";
        case DDERR_WRONGMODE:
            return "This surface can not be restored because it was created in a different mode.";
        case DDERR_IMPLICITLYCREATED:
            return "This surface can not be restored because it was created implicitly.";
        case DDERR_NOTPALETTIZED:
            return "The surface is not palettised, and the operation needs one that is.";
    }
    return "Unrecognized error value.";
}

directdraw_error::directdraw_error(const std::string& text, HRESULT code)
    : kelm_exception(text + ErrorText(code)) {}

}  // namespace kelmwdsp
