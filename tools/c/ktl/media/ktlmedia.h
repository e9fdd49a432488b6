// The built-in module "ktmedia": the script classes TImage (one picture)
// and TImageList (an ordered list of pictures) over the native pictures of
// ktimage.h, and the built-in ImageViewer.
//
// Members keep the native operation's code (or their own) in the object's
// LastError and answer TRUE only for 0.  Store and Restore move the full
// stored form through a stream object (a TStream or a KTCOM stream): 1 not
// an object; 2 not a stream; 3 nothing to write, or an empty or unsized
// stream; 4 out of memory; 5 seek failed; 6 short read or write; else the
// buffer's code.  Store writes from the start and never truncates.
#pragma once

#include <cstdint>

#include "ktl/media/ktimage.h"

struct ScriptThreadState;
struct ScriptModule;

// Makes the module for the state once (its classes and ImageViewer).
ScriptModule* ktlMediaModule(ScriptThreadState* st);

// Native objects behind script objects, by the class in the object's chain
// (a class derived from TImage serves too); null for others.
CKTImage* imageOfObject(void* script);
CKTImageList* imageListOfObject(void* script);
CKTImageBase* imageBaseOfObject(void* script);
// New script objects (one reference) that show the native object without
// owning it; null without the class or memory.
void* imageObjectNew(CKTImage* picture);
void* imageListObjectNew(CKTImageList* list);
// One of the two by the native object's kind; null for another kind.
void* imageObjectFor(CKTImageBase* native);

// The viewer entry: 0 when screen output is off; -1 with nothing to show,
// in server mode, in a program whose kind word is not 0 or without memory;
// else the viewer's run (ktimgview.h) over the picture (borrowed) or the
// file of that name, and its result.  ImageViewer answers TRUE for 0.
int32_t imageViewerRun(CKTImage* picture, const char* name, const char* title, int32_t mode);
