// The core image VXCORE1: the engine functions drivers import by name.
#include <array>
#include <string_view>

#include <vexa/bswap.h>
#include <vexa/device.h>
#include <vexa/file.h>
#include <vexa/fw.h>
#include <vexa/image.h>
#include <vexa/lexer.h>
#include <vexa/object.h>
#include <vexa/std.h>
#include <vexa/token.h>
#include <vexa/tokenval.h>

#include "fw/image_private.h"

namespace {

// Builds the image through which drivers reach engine functions by name or ordinal. One macro list
// names the functions and is expanded twice: once into strings that are checked at compile time,
// once into the export table itself. Since both come from the same list, what the checks prove
// about the names holds for the table too. CoreImageBegin wraps the table in an image and adds it
// to the loaded images; CoreImageEnd finds it again by name, takes it off and frees it.
constexpr char kCoreImage[] = "VXCORE1";

// In byte order: name i has ordinal i + 1, and drivers that import by
// ordinal depend on it.
#define VX_CORE_EXPORTS(X) \
    X(VxAbort) \
    X(VxAddHead) \
    X(VxAddTail) \
    X(VxDevAdd) \
    X(VxDevAddStatic) \
    X(VxDevBegin) \
    X(VxDevBeginVar) \
    X(VxDevCheckAdd) \
    X(VxDevContainedCount) \
    X(VxDevContainedFind) \
    X(VxDevContainedFindMany) \
    X(VxDevCount) \
    X(VxDevFind) \
    X(VxDevFindMany) \
    X(VxDevLastBeginQuery) \
    X(VxDevLastBeginSet) \
    X(VxDevRemove) \
    X(VxFailure) \
    X(VxFatal) \
    X(VxFileAdvance) \
    X(VxFileAttributes) \
    X(VxFileClose) \
    X(VxFileEof) \
    X(VxFileGetChar) \
    X(VxFileGetLine) \
    X(VxFileOpenRead) \
    X(VxFileOpenWrite) \
    X(VxFilePrintf) \
    X(VxFilePutChar) \
    X(VxFilePutLine) \
    X(VxFileRead) \
    X(VxFileWrite) \
    X(VxGetEnv) \
    X(VxImageAdd) \
    X(VxImageDereference) \
    X(VxImageLookupName) \
    X(VxImageLookupOrdinal) \
    X(VxImageReference) \
    X(VxImageRemove) \
    X(VxInsert) \
    X(VxIsAlpha) \
    X(VxIsDigit) \
    X(VxIsPrint) \
    X(VxIsSpace) \
    X(VxLastErrorGet) \
    X(VxLastErrorSet) \
    X(VxLexerAllocate) \
    X(VxLexerCommentSet) \
    X(VxLexerDumpSet) \
    X(VxLexerErrorSet) \
    X(VxLexerFree) \
    X(VxLexerPop) \
    X(VxLexerPosition) \
    X(VxLexerPushFile) \
    X(VxLexerPushString) \
    X(VxLexerTokenError) \
    X(VxLogPrintf) \
    X(VxMemAllocate) \
    X(VxMemCalloc) \
    X(VxMemCmp) \
    X(VxMemCpy) \
    X(VxMemFree) \
    X(VxMemInquire) \
    X(VxMemSet) \
    X(VxMemStrDup) \
    X(VxNamePatternMatch) \
    X(VxNewList) \
    X(VxObjectContainerFree) \
    X(VxObjectListAllocate) \
    X(VxParseFixed) \
    X(VxParseFloat) \
    X(VxParseInteger) \
    X(VxParseMatrixFixed) \
    X(VxParseMatrixFloat) \
    X(VxParseVectorFixed) \
    X(VxParseVectorFloat) \
    X(VxPrimitiveLibraryFind) \
    X(VxQsort) \
    X(VxRegistryAdd) \
    X(VxRegistryAddMany) \
    X(VxRegistryAddStatic) \
    X(VxRegistryClear) \
    X(VxRegistryCount) \
    X(VxRegistryEnum) \
    X(VxRegistryFind) \
    X(VxRegistryFindMany) \
    X(VxRegistryNew) \
    X(VxRegistryNewStatic) \
    X(VxRegistryRemove) \
    X(VxRegistryRemoveMany) \
    X(VxRegistryRemoveStatic) \
    X(VxRemHead) \
    X(VxRemTail) \
    X(VxRemove) \
    X(VxRendererFacilityFind) \
    X(VxResAdd) \
    X(VxResAllocate) \
    X(VxResCheck) \
    X(VxResChildEnum) \
    X(VxResClass) \
    X(VxResDump) \
    X(VxResFree) \
    X(VxResFreeNoCallback) \
    X(VxResIsChild) \
    X(VxResRemove) \
    X(VxResSize) \
    X(VxResSizeTotal) \
    X(VxResStrDup) \
    X(VxSScanf) \
    X(VxScratchAllocate) \
    X(VxScratchFlush) \
    X(VxScratchFree) \
    X(VxScratchInquire) \
    X(VxScratchString) \
    X(VxScratchStringSize) \
    X(VxSimpleAddHead) \
    X(VxSimpleInsert) \
    X(VxSimpleNewList) \
    X(VxSimpleRemHead) \
    X(VxSimpleRemove) \
    X(VxSprintf) \
    X(VxSprintfN) \
    X(VxStrCat) \
    X(VxStrCmp) \
    X(VxStrCpy) \
    X(VxStrICmp) \
    X(VxStrLen) \
    X(VxStrNCmp) \
    X(VxStrNCpy) \
    X(VxStrNICmp) \
    X(VxStrRChr) \
    X(VxStrToD) \
    X(VxStrToF) \
    X(VxStrToL) \
    X(VxStrToUL) \
    X(VxStringToTokenValue) \
    X(VxSwap16) \
    X(VxSwap32) \
    X(VxSwapBlock) \
    X(VxSwapFloat) \
    X(VxTVTemplateAllocate) \
    X(VxTVTemplateFree) \
    X(VxTokenCount) \
    X(VxTokenCreate) \
    X(VxTokenFind) \
    X(VxTokenFindMany) \
    X(VxTokenIdentifier) \
    X(VxTokenType) \
    X(VxTokenValueCompare) \
    X(VxTokenValueDump) \
    X(VxTokenValueQuery) \
    X(VxTokenValueQueryAll) \
    X(VxTokenValueQueryAllSize) \
    X(VxTokenValueQueryMany) \
    X(VxTokenValueQueryManySize) \
    X(VxTokenValueSet) \
    X(VxTokenValueSetMany) \
    X(VxVSScanf) \
    X(VxVSprintf) \
    X(VxVSprintfN) \
    X(VxWarning) \
    X(_EPI) \
    X(_M_vx_object_container_addFront) \
    X(_M_vx_object_container_count) \
    X(_M_vx_object_container_find) \
    X(_M_vx_object_container_findMany) \
    X(_M_vx_object_container_remove) \
    X(_M_vx_object_container_removeFront) \
    X(_M_vx_object_container_tokensMatch) \
    X(_M_vx_object_container_tokensMatchBegin) \
    X(_M_vx_object_container_tokensMatchEnd) \
    X(_M_vx_object_query) \
    X(_M_vx_object_queryAll) \
    X(_M_vx_object_queryAllSize) \
    X(_M_vx_object_queryBuffer) \
    X(_M_vx_object_queryMany) \
    X(_M_vx_object_queryManySize) \
    X(_PRO) \
    X(_VxAssert) \
    X(_VxExceptionBegin) \
    X(_VxExceptionEnd) \
    X(_VxExceptionResource) \
    X(_VxExceptionThrow) \
    X(_VxExceptionValueFetch) \
    X(_VxUAssert)

// The # operator turns the listed identifier into its own text, so a name cannot drift from the
// function it stands for. The trailing comma is allowed in the braced list below.
#define VX_CORE_NAME(function) std::string_view(#function),
// The array takes its length from the list, which lets the size check below count the exports
// without a second tally.
constexpr std::array kCoreNames{VX_CORE_EXPORTS(VX_CORE_NAME)};
#undef VX_CORE_NAME

// Compares each name with the one before it. Because the test is a strict less-than, a name listed
// twice fails as well as one out of place. Upper case sorts before the underscore and the
// underscore before lower case, so VxTVTemplateFree comes before VxTokenCount, and the names that
// start with an underscore follow those that start with Vx.
constexpr bool StrictlyAscending()
{
    for (size_t i = 1; i < kCoreNames.size(); i++)
        if (!(kCoreNames[i - 1] < kCoreNames[i]))
            return false;
    return true;
}
// VxAbort has ordinal 1 and _VxUAssert 185. A function added or dropped must change this number
// too, and it moves the ordinal of every name after it: a new name between VxAbort and VxAddHead
// would make VxAddHead 3 instead of 2.
static_assert(kCoreNames.size() == 185, "the core image exports 185 functions");
// The order is checked during the build, so a misplaced name stops compilation and does not
// surface later as a failed import.
static_assert(StrictlyAscending(), "the core image's names must be in byte order");

#define VX_CORE_ENTRY(function) VX_RESIDENT_EXPORT(function),
// Entry i here belongs to kCoreNames[i], as both arrays expand the same list in the same order.
const vx::fw::ResidentExport kCoreExports[] = {VX_CORE_EXPORTS(VX_CORE_ENTRY)};
#undef VX_CORE_ENTRY

} // namespace

namespace vx::fw {

// Returns VXE_NO_MEMORY when the image cannot be allocated, and in that case nothing has been
// added.
vx_error CoreImageBegin()
{
    // The division gives the number of entries in the table, 185 as asserted above.
    vx_image *image = ResidentImageAllocate(kCoreImage, kCoreExports, sizeof kCoreExports / sizeof kCoreExports[0]);
    if (image == nullptr)
        return VXE_NO_MEMORY;
    VxImageAdd(image);
    return VXE_OK;
}

// Looks the image up by name, since no pointer is kept from CoreImageBegin. When no such image is
// found the call does nothing.
void CoreImageEnd()
{
    if (vx_image *image = VxImageFind(kCoreImage)) {
        // The image is taken off before its memory goes, so that a later lookup cannot come upon a
        // freed image.
        VxImageRemove(image);
        VxResFree(image);
    }
}

} // namespace vx::fw
