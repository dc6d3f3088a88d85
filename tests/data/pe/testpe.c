/* A small driver image for the loader's tests, built by a cross compiler
 * for 64-bit Windows without any run-time library. It imports from the
 * engine's resident images by name and by ordinal, exports by name and by
 * ordinal only, and keeps addresses that have to be relocated. Nothing in it
 * is ever run: the tests only look at what the loader made of it. */

/* The import address table's slots, as the linker names them. */
extern void *__imp_VxResAllocate; /* VXCORE1, by name */
extern void *__imp_VxAbort;       /* VXCORE1, by ordinal */
extern void *__imp_HostInfo;      /* VXHOST1, by name */

typedef void *alloc_fn(void *parent, unsigned long long size, unsigned char res_class);

int counter = 42;

/* Each holds an address inside the image, so each needs a relocation. */
int *counter_address = &counter;
void **alloc_slot = &__imp_VxResAllocate;
void **abort_slot = &__imp_VxAbort;
void **host_slot = &__imp_HostInfo;

const char marker[] = "mapped at its virtual address";

int hidden = 7; /* exported by ordinal only */
int _underscored = 9;

void *VxDrv1Begin(const char *args)
{
    (void)args;
    return ((alloc_fn *)__imp_VxResAllocate)(0, 16, 128);
}

/* The linker's default entry; a driver needs none. */
int DllMainCRTStartup(void *instance, unsigned reason, void *reserved)
{
    (void)instance;
    (void)reason;
    (void)reserved;
    return 1;
}
