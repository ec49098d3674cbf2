#ifndef PURLWICK_PDFIUM_API_H
#define PURLWICK_PDFIUM_API_H
/*
 * The Pdfium C entry points that Purlwick uses, declared with Pdfium's published signatures so
 * that our Poppler-based libpdfium.so and an upstream Pdfium build are interchangeable at run
 * time. Only what the application calls is declared here.
 */

#ifdef __cplusplus
extern "C" {
#endif

#if defined(PURLWICK_PDFIUM_BUILD)
#define PWK_FPDF_EXPORT __attribute__((visibility("default")))
#else
#define PWK_FPDF_EXPORT
#endif

/* Opaque handles. */
typedef struct fpdf_document_t__* FPDF_DOCUMENT;
typedef struct fpdf_page_t__* FPDF_PAGE;
typedef struct fpdf_bitmap_t__* FPDF_BITMAP;
typedef struct fpdf_form_handle_t__* FPDF_FORMHANDLE;

typedef int FPDF_BOOL;
typedef unsigned long FPDF_DWORD;
typedef const char* FPDF_BYTESTRING;
typedef const unsigned short* FPDF_WIDESTRING;

/* Reasons reported by FPDF_GetLastError after a failed load. */
#define FPDF_ERR_SUCCESS 0
#define FPDF_ERR_UNKNOWN 1
#define FPDF_ERR_FILE 2
#define FPDF_ERR_FORMAT 3
#define FPDF_ERR_PASSWORD 4
#define FPDF_ERR_SECURITY 5
#define FPDF_ERR_PAGE 6

/* Bitmap pixel formats. */
#define FPDFBitmap_Unknown 0
#define FPDFBitmap_Gray 1 /* one byte per pixel */
#define FPDFBitmap_BGR 2  /* three bytes: blue, green, red */
#define FPDFBitmap_BGRx 3 /* four bytes, the fourth unused */
#define FPDFBitmap_BGRA 4 /* four bytes: blue, green, red, alpha */

/* Render flags. */
#define FPDF_ANNOT 0x01
#define FPDF_LCD_TEXT 0x02
#define FPDF_NO_NATIVETEXT 0x04
#define FPDF_GRAYSCALE 0x08
#define FPDF_REVERSE_BYTE_ORDER 0x10 /* pixels come as R, G, B, A */

/* Form types reported by FPDF_GetFormType. */
#define FORMTYPE_NONE 0
#define FORMTYPE_ACRO_FORM 1
#define FORMTYPE_XFA_FULL 2
#define FORMTYPE_XFA_FOREGROUND 3

/* Block reader handed to FPDF_LoadCustomDocument; m_GetBlock returns non-zero on success. */
typedef struct FPDF_FILEACCESS {
  unsigned long m_FileLen;
  int (*m_GetBlock)(void* param, unsigned long position, unsigned char* buf, unsigned long size);
  void* m_Param;
} FPDF_FILEACCESS;

typedef struct FPDF_SYSTEMTIME {
  unsigned short wYear;
  unsigned short wMonth;
  unsigned short wDayOfWeek;
  unsigned short wDay;
  unsigned short wHour;
  unsigned short wMinute;
  unsigned short wSecond;
  unsigned short wMilliseconds;
} FPDF_SYSTEMTIME;

typedef void (*TimerCallback)(int idEvent);

/*
 * The embedder's callbacks for interactive forms. Purlwick only draws, so it passes version 1
 * with every callback null. Laid out as Pdfium expects: version 1 members, then the members
 * that version 2 adds, so a zeroed value of this type is large enough for either.
 */
typedef struct _FPDF_FORMFILLINFO {
  int version;
  void (*Release)(struct _FPDF_FORMFILLINFO* self);
  void (*FFI_Invalidate)(struct _FPDF_FORMFILLINFO* self, FPDF_PAGE page, double left, double top,
                         double right, double bottom);
  void (*FFI_OutputSelectedRect)(struct _FPDF_FORMFILLINFO* self, FPDF_PAGE page, double left,
                                 double top, double right, double bottom);
  void (*FFI_SetCursor)(struct _FPDF_FORMFILLINFO* self, int cursor_type);
  int (*FFI_SetTimer)(struct _FPDF_FORMFILLINFO* self, int elapse, TimerCallback timer_func);
  void (*FFI_KillTimer)(struct _FPDF_FORMFILLINFO* self, int timer_id);
  FPDF_SYSTEMTIME (*FFI_GetLocalTime)(struct _FPDF_FORMFILLINFO* self);
  void (*FFI_OnChange)(struct _FPDF_FORMFILLINFO* self);
  FPDF_PAGE (*FFI_GetPage)(struct _FPDF_FORMFILLINFO* self, FPDF_DOCUMENT document, int page_index);
  FPDF_PAGE (*FFI_GetCurrentPage)(struct _FPDF_FORMFILLINFO* self, FPDF_DOCUMENT document);
  int (*FFI_GetRotation)(struct _FPDF_FORMFILLINFO* self, FPDF_PAGE page);
  void (*FFI_ExecuteNamedAction)(struct _FPDF_FORMFILLINFO* self, FPDF_BYTESTRING named_action);
  void (*FFI_SetTextFieldFocus)(struct _FPDF_FORMFILLINFO* self, FPDF_WIDESTRING value,
                                FPDF_DWORD value_len, FPDF_BOOL is_focus);
  void (*FFI_DoURIAction)(struct _FPDF_FORMFILLINFO* self, FPDF_BYTESTRING uri);
  void (*FFI_DoGoToAction)(struct _FPDF_FORMFILLINFO* self, int page_index, int zoom_mode,
                           float* pos, int pos_count);
  void* m_pJsPlatform;
  /* Version 2 and later. Purlwick never sets these; they are room for a zeroed value. */
  FPDF_BOOL xfa_disabled;
  void (*version2_callbacks[17])(void);
} FPDF_FORMFILLINFO;

PWK_FPDF_EXPORT void FPDF_InitLibrary(void);
PWK_FPDF_EXPORT void FPDF_DestroyLibrary(void);

PWK_FPDF_EXPORT FPDF_DOCUMENT FPDF_LoadCustomDocument(FPDF_FILEACCESS* file_access,
                                                      FPDF_BYTESTRING password);
PWK_FPDF_EXPORT unsigned long FPDF_GetLastError(void);
PWK_FPDF_EXPORT int FPDF_GetPageCount(FPDF_DOCUMENT document);
PWK_FPDF_EXPORT void FPDF_CloseDocument(FPDF_DOCUMENT document);

PWK_FPDF_EXPORT FPDF_FORMHANDLE FPDFDOC_InitFormFillEnvironment(FPDF_DOCUMENT document,
                                                                FPDF_FORMFILLINFO* form_info);
PWK_FPDF_EXPORT void FPDFDOC_ExitFormFillEnvironment(FPDF_FORMHANDLE form);
PWK_FPDF_EXPORT int FPDF_GetFormType(FPDF_DOCUMENT document);

PWK_FPDF_EXPORT FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT document, int page_index);
PWK_FPDF_EXPORT void FPDF_ClosePage(FPDF_PAGE page);
PWK_FPDF_EXPORT float FPDF_GetPageWidthF(FPDF_PAGE page);
PWK_FPDF_EXPORT float FPDF_GetPageHeightF(FPDF_PAGE page);

PWK_FPDF_EXPORT FPDF_BITMAP FPDFBitmap_CreateEx(int width, int height, int format,
                                                void* first_scan, int stride);
PWK_FPDF_EXPORT FPDF_BOOL FPDFBitmap_FillRect(FPDF_BITMAP bitmap, int left, int top, int width,
                                              int height, FPDF_DWORD color);
PWK_FPDF_EXPORT int FPDFBitmap_GetWidth(FPDF_BITMAP bitmap);
PWK_FPDF_EXPORT int FPDFBitmap_GetHeight(FPDF_BITMAP bitmap);
PWK_FPDF_EXPORT int FPDFBitmap_GetFormat(FPDF_BITMAP bitmap);
PWK_FPDF_EXPORT int FPDFBitmap_GetStride(FPDF_BITMAP bitmap);
PWK_FPDF_EXPORT void* FPDFBitmap_GetBuffer(FPDF_BITMAP bitmap);
PWK_FPDF_EXPORT void FPDFBitmap_Destroy(FPDF_BITMAP bitmap);

/* rotate: 0 upright, 1 a quarter turn clockwise, 2 upside down, 3 a quarter turn anticlockwise. */
PWK_FPDF_EXPORT void FPDF_RenderPageBitmap(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x,
                                           int start_y, int size_x, int size_y, int rotate,
                                           int flags);
PWK_FPDF_EXPORT void FPDF_FFLDraw(FPDF_FORMHANDLE form, FPDF_BITMAP bitmap, FPDF_PAGE page,
                                  int start_x, int start_y, int size_x, int size_y, int rotate,
                                  int flags);

#ifdef __cplusplus
}
#endif

#endif /* PURLWICK_PDFIUM_API_H */
