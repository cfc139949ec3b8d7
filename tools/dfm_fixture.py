#!/usr/bin/env python3
"""Writes a binary dialog file that uses the stream value kinds the text form cannot choose
(UTF-8 and ANSI strings, double, 64-bit and 16-bit integers, child positions, inherited objects),
encoded here independently of the engine's writer. Usage: dfm_fixture.py OUT.dfm"""
import struct
import sys


def ss(s):
    b = s.encode('latin-1')
    return bytes([len(b)]) + b


def prop(name, value):
    return ss(name) + value


def int8(v): return bytes([2]) + struct.pack('<b', v)
def int16(v): return bytes([3]) + struct.pack('<h', v)
def int32(v): return bytes([4]) + struct.pack('<i', v)
def int64(v): return bytes([19]) + struct.pack('<q', v)
def ident(s): return bytes([7]) + ss(s)
def ansi(b): return bytes([6, len(b)]) + b
def utf8(s): b = s.encode('utf-8'); return bytes([20]) + struct.pack('<I', len(b)) + b
def wide(s): b = s.encode('utf-16-le'); return bytes([18]) + struct.pack('<I', len(b) // 2) + b
def double(v): return bytes([21]) + struct.pack('<d', v)
def binary(b): return bytes([10]) + struct.pack('<I', len(b)) + b
def vset(*ids): return bytes([11]) + b''.join(ss(i) for i in ids) + b'\0'
def vlist(*vals): return bytes([1]) + b''.join(vals) + b'\0'
TRUE, FALSE = bytes([9]), bytes([8])


def tree_node(text, children=(), wide=False, image=-1, selected=-1, state=-1):
    # One record of a tree's node list: size, four indexes, data pointer, child count, text.
    t = text.encode('utf-16-le') if wide else text.encode('cp1252')
    body = struct.pack('<iiiiii', image, selected, state, -1, 0, len(children))
    body += bytes([len(text)]) + t
    return struct.pack('<i', len(body)) + body + b''.join(children)


def tree_data(*roots):
    return struct.pack('<i', len(roots)) + b''.join(roots)


def obj(cls, name, props, children=b'', prefix=b''):
    return prefix + ss(cls) + ss(name) + b''.join(props) + b'\0' + children + b'\0'


def main():
    button = obj('TButton', 'Button1', [
        prop('Left', int16(300)), prop('Top', int8(-5)), prop('Caption', utf8('Next \u2192')),
        prop('Tag', int32(1)), prop('Default', TRUE)])
    label = obj('TLabel', 'Label1', [
        prop('Caption', ansi(b'Caf\xe9 \x80')), prop('Font.Style', vset('fsBold', 'fsItalic')),
        prop('Transparent', FALSE), prop('FocusControl', ident('Edit1'))],
        prefix=bytes([0xF2]) + int8(0))
    edit = obj('TEdit', 'Edit1', [prop('Text', wide('\u00fcber')), prop('HelpContext', int64(7))])
    memo = obj('TMemo', 'Memo1', [prop('Lines.Strings', vlist(ansi(b'one'), utf8('two')))])
    track = obj('TTrackBar', 'TrackBar1', [prop('Position', int64(3)),
                                           prop('Frequency', double(2.0))])
    image = obj('TImage', 'Image1', [prop('Picture.Data', binary(b'\x07TBitmap\x00\x00\x00\x00'))])
    tree = obj('TTreeView', 'TreeView1', [
        prop('Left', int16(8)), prop('Top', int16(100)), prop('Width', int16(160)),
        prop('Height', int16(90)),
        prop('Items.Data', binary(tree_data(
            tree_node('Program', [tree_node('Help \u20ac', image=2, selected=3),
                                  tree_node('Samples')], image=1),
            tree_node('Extras', state=1))))])
    tree2 = obj('TTreeView', 'TreeView2', [
        prop('Left', int16(180)), prop('Top', int16(100)), prop('Width', int16(160)),
        prop('Height', int16(90)),
        prop('Items.NodeData', binary(tree_data(
            tree_node('Caf\u00e9', [tree_node('\u00fcber', wide=True)], wide=True))))])
    root = obj('TPoolForm', 'PoolForm', [prop('Caption', ansi(b'Welcome')),
                                         prop('ClientWidth', int16(500))],
               children=button + label + edit + memo + track + image + tree + tree2)
    stream = b'TPF0' + root
    res = bytes([0xFF, 10, 0]) + b'TPOOLFORM\0' + struct.pack('<HI', 0x1030, len(stream)) + stream
    with open(sys.argv[1], 'wb') as f:
        f.write(res)


if __name__ == '__main__':
    main()
