// The platform's component stream (the binary form of forms and style files): the signature "TPF0", then
// one component: its class name and name (short strings), its published properties as name and tagged
// value until vaNull, its children the same way until vaNull. Properties of owned persistent objects go
// by dotted names ("Font.Name"); references to other components by name (vaIdent).
// Properties at their default, not stored, or of method kind (event handlers) are not written.
#pragma once

#include <vector>

#include "platform/rtl/Filer.h"

// Writes Root with its children (those its GetChildren names).
void WriteRootComponent(TWriter& writer, TComponent* root);
void WriteComponentToStream(TStream* stream, TComponent* root);

// Reads a component stream into Root, or, when Root is null, into a new component of the registered class
// that the stream names, owned by Owner. Children are created from their registered classes, owned by the
// root, and given their parent through SetParentComponent; component references are resolved among the
// root's components once everything is read; then every component read gets Loaded. Malformed input
// raises EReadError (EClassNotFound for an unregistered class) and frees what the reader created.
TComponent* ReadRootComponent(TReader& reader, TComponent* root, TComponent* owner = nullptr);
TComponent* ReadComponentFromStream(TStream* stream, TComponent* root, TComponent* owner = nullptr);

// The platform's text form of a component ("object Name: TClass", "Prop = value" lines, nested objects,
// "end") converted to the binary component stream; the values are integers, floats, strings ('...' with
// #nn characters and + continuations), identifiers (True and False as Booleans), sets [a, b], binary data
// {hex}, lists (...) and collections <item ... end>. Malformed text raises EParserError.
QX_EXCEPTION(EParserError, Exception)
void ObjectTextToBinary(const String& text, TStream* output);
