#!/usr/bin/env python3
"""Prints a program's resources as an independent reader (pefile) sees them:
one line per resource, "type/name/language size crc32", then the version
strings, then whether the header checksum is right. Used by the resource
writer's tests."""
import sys
import zlib

import pefile


def ident(entry):
    return str(entry.name) if entry.name is not None else '#%d' % entry.id


def main(path):
    pe = pefile.PE(path)
    lines = []
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for n in t.directory.entries:
            for lang in n.directory.entries:
                d = lang.data.struct
                data = pe.get_data(d.OffsetToData, d.Size)
                lines.append('%s/%s/%d %d %08x' % (ident(t), ident(n), lang.id,
                                                   d.Size, zlib.crc32(data)))
    for info in getattr(pe, 'FileInfo', []):
        for block in info:
            for table in getattr(block, 'StringTable', []):
                for key, value in table.entries.items():
                    lines.append('%s %s=%s' % (table.LangID.decode(),
                                               key.decode(), value.decode()))
    if hasattr(pe, 'VS_FIXEDFILEINFO'):
        f = pe.VS_FIXEDFILEINFO[0]
        lines.append('fixed %08x %08x' % (f.FileVersionMS, f.FileVersionLS))
    lines.append('checksum %s' % ('right' if pe.verify_checksum() else 'wrong'))
    lines.append('security %d' % pe.OPTIONAL_HEADER.DATA_DIRECTORY[4].Size)
    sys.stdout.write('\n'.join(lines) + '\n')


main(sys.argv[1])
