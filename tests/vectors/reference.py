#!/usr/bin/env python3
"""Reference implementation of the key derivation, the line cipher and the
block cipher, written separately from the C++ code for the known-answer tests.

It is worked out from the rules of the system alone and shares no code with
src/. Running it rewrites the vector files beside it:

    python3 tests/vectors/reference.py            # writes the .txt files
    python3 tests/vectors/reference.py --check    # fails if they would change

Standard library only. Single precision is emulated by rounding each double
result to float32 with struct; for +, -, *, / and sqrt of float32 operands the
double result rounded to float32 equals the correctly rounded float32 result.
"""

import math
import os
import struct
import sys
from fractions import Fraction

# ---------------------------------------------------------------- constants
# Values fixed in src/keys/constants.h (copied, not imported).
M = 2147483647
MULTIPLIER = 16807
Q = 611953
W7 = [16, 2, 128, 8, 64, 1, 32]
W6 = [524288, 16, 8388608, 2048, 65536, 256]


def f32(x):
    """Round a Python float (double) to the nearest float32 value."""
    return struct.unpack('<f', struct.pack('<f', x))[0]


def f32_bits(x):
    """The IEEE bit pattern of a float32 value, as an int."""
    return struct.unpack('<I', struct.pack('<f', x))[0]


ADDEND = f32(3.3)  # fractional addend a, the float nearest 3.3


# --------------------------------------------------------------- generators
def ms_step(seed, n):
    """One minimal standard step: returns (new seed, draw 1..n)."""
    state = (MULTIPLIER * (seed % M)) % M
    return state, state * n // M + 1


class Keys:
    """Key set: A, B(1..nB), C(1..nC); index 0 of b and c is unused."""

    def __init__(self, a, b, c):
        self.a = a
        self.b = [0] + list(b)
        self.c = [0] + list(c)

    @property
    def nb(self):
        """Number of seeds of key group B."""
        return len(self.b) - 1

    @property
    def nc(self):
        """Number of seeds of key group C."""
        return len(self.c) - 1

    def copy(self):
        """An independent copy of the key set."""
        return Keys(self.a, self.b[1:], self.c[1:])

    def text(self):
        """The key set as one data line: nB nC A B(1..nB) C(1..nC)."""
        return ' '.join(str(v) for v in [self.nb, self.nc, self.a] + self.b[1:] + self.c[1:])


def chained_draw(keys, n):
    """A picks j in B, B(j) picks k in C, C(k) gives r in 1..n: returns (j, k, r)."""
    keys.a, j = ms_step(keys.a, keys.nb)
    keys.b[j], k = ms_step(keys.b[j], keys.nc)
    keys.c[k], r = ms_step(keys.c[k], n)
    return j, k, r


def frac_power(seed):
    """(seed + a)^2.5 as x*x*sqrt(x) in double, rounded once to float32."""
    x = f32(seed + ADDEND)
    return f32(x * x * math.sqrt(x))


def frac_step(seed, n):
    """One fractional step: returns (new seed, draw 1..n), all in single precision."""
    t = frac_power(seed)
    seed = f32(t - math.trunc(t))
    return seed, math.trunc(f32(seed * float(n))) + 1


def scale_to_unit(y):
    """Number entry scaling: divide by 100 in single precision, at least once, until <= 1."""
    y = f32(y)
    while True:
        y = f32(y / 100.0)
        if y <= 1.0:
            return y


def seed_from_complement(z):
    """floor(M * (1 - z)), exact on the float32 z."""
    return math.floor(M * (1 - Fraction(z)))


def seed_from_fraction(z):
    """floor(M * z), exact on the float32 z."""
    return math.floor(M * Fraction(z))


# ----------------------------------------------------------- LOW derivation
def low_derivation(entry):
    """Expand seven entries (entry(k) gives seed k) into a LOW key set; returns (keys, last seed)."""
    nb, nc = 11, 47
    a = 0
    b = [0] * (nb + 1)
    c = [0] * (nc + 1)

    def step(z):
        """One fractional step whose draw is not used."""
        return frac_step(z, 1)[0]

    # Entry 1: A.
    z = entry(1)
    z = step(step(z))
    a = seed_from_complement(z)
    # Entries 2 and 3: B(1..nB) with extra steps 1..4, C(1..nC) with 1..3.
    for k, group, size, extra in ((2, b, nb, 4), (3, c, nc, 3)):
        z = step(entry(k))
        for j in range(1, size + 1):
            z, d = frac_step(z, extra)
            for _ in range(d):
                z = step(z)
            z = step(z)
            group[j] = seed_from_complement(z)
    # Entries 4 and 5: replace 2..24 seeds of C, then 2..6 seeds of B.
    for k, group, size in ((4, c, nc), (5, b, nb)):
        z = step(entry(k))
        z, d = frac_step(z, math.floor(size * 0.5))
        for _ in range(d + 1):
            z, i = frac_step(z, size)
            z = step(z)
            group[i] = seed_from_fraction(z)
    # Entries 6 and 7: shuffle B, then C.
    for k, group, size in ((6, b, nb), (7, c, nc)):
        z = step(entry(k))
        for j in range(1, size + 1):
            z, r = frac_step(z, size)
            group[j], group[r] = group[r], group[j]
    return Keys(a, b[1:], c[1:]), z


# ----------------------------------------------------------- password keys
def low_password_seed(password, k, total):
    """LOW password entry k: returns (fractional seed, reduced sum) from the carried sum."""
    if k == 1:
        total = 0
    for i, ch in enumerate(password, start=1):
        p = i if i <= 7 else (i % 7) + 1
        total += ch * W7[p - 1]
    y = scale_to_unit(float(total))  # float(total) is exact: the sum stays below 2^53
    return y, total % Q


def high_password_seeds(password, count):
    """HIGH password entry: one seed per chunk of floor(L / count) characters."""
    g = len(password) // count
    seeds = []
    total = 0
    for j in range(count):
        chunk = password[j * g:(j + 1) * g]
        for i, ch in enumerate(chunk, start=1):
            p = i if i <= 6 else (i % 6) + 1
            total += ch * W6[p - 1]
        seeds.append(total)
        total %= M
    return seeds


# -------------------------------------------------------------- line cipher
class LineState:
    """Per-run state of the line cipher: tables P, T and all counters."""

    def __init__(self, nb, nc):
        self.previous = list(range(257))  # P(i) = i at program start
        self.transpositions = 0
        self.t1 = 0
        self.t2 = 0
        self.bcount = [0] * (nb + 1)
        self.ccount = [0] * (nc + 1)
        self.outcount = [0] * 257


def wrap16(v):
    """Two's complement wrap of a 16-bit count."""
    return (v + 32768) % 65536 - 32768


def trunc_rem(x, m):
    """Remainder of truncating division; carries the sign of x."""
    r = abs(x) % m
    return r if x >= 0 else -r


def line_cipher(line, encode, debug, keys, st):
    """Encipher or decipher one line of bytes; returns the transformed line."""
    n = len(line)
    if n == 0:
        return bytes(line)
    t = list(range(n + 1))
    for p in range(1, n + 1):
        _, _, s = chained_draw(keys, n)
        t[p], t[s] = t[s], t[p]
    if debug:
        for p in range(1, n + 1):
            if st.previous[p] == t[p]:
                st.t1 += 1
            st.previous[p] = t[p]
            if t[p] == p:
                st.t2 += 1
        st.transpositions += n
    half = n // 2
    text = [0] + list(line)

    def pair_swap():
        """Exchange the characters at T(i) and T(i + K) for i = 1..K."""
        for i in range(1, half + 1):
            x, y = t[i], t[i + half]
            text[x], text[y] = text[y], text[x]

    if not encode:
        pair_swap()
    for i in range(1, n + 1):
        c = text[i]
        j, k, r = chained_draw(keys, 95)
        st.bcount[j] = wrap16(st.bcount[j] + 1)
        st.ccount[k] = wrap16(st.ccount[k] + 1)
        x = (c - 32) + r if encode else (c - 32) + 190 - r
        c2 = 32 + trunc_rem(x, 95)
        st.outcount[c2] = wrap16(st.outcount[c2] + 1)
        text[i] = c2
    if encode:
        pair_swap()
    return bytes(text[1:])


# ------------------------------------------------------------- block cipher
class BlockState:
    """Tables and counters of the binary cipher for one run."""

    def __init__(self, nb, nc):
        self.position = [0] + [129 - i for i in range(1, 129)]  # reversed start
        self.bits = [None] + [(p, 1 << (b - 1)) for p in range(1, 129) for b in range(1, 9)]
        self.bcount = [0] * (nb + 1)
        self.ccount = [0] * (nc + 1)
        self.outcount = [0] * 256


def rebuild_positions(keys, st):
    """Shuffle the position table with 128 uncounted chained draws."""
    for i in range(1, 129):
        _, _, r = chained_draw(keys, 128)
        st.position[i], st.position[r] = st.position[r], st.position[i]


def rebuild_bits(keys, st):
    """Shuffle the bit table with 1024 uncounted chained draws."""
    for i in range(1, 1025):
        _, _, r = chained_draw(keys, 1024)
        st.bits[i], st.bits[r] = st.bits[r], st.bits[i]


def substitute(block, keys, st):
    """Byte substitution: XOR each byte with a counted chained draw of range 256."""
    for i in range(128):
        j, k, r = chained_draw(keys, 256)
        st.bcount[j] = wrap16(st.bcount[j] + 1)
        st.ccount[k] = wrap16(st.ccount[k] + 1)
        v = (block[i] ^ r) & 255
        st.outcount[v] = wrap16(st.outcount[v] + 1)
        block[i] = v


def transpose_chars(block, st):
    """Exchange bytes at P(i) and P(i + 64) for i = 1..64."""
    for i in range(1, 65):
        x, y = st.position[i] - 1, st.position[i + 64] - 1
        block[x], block[y] = block[y], block[x]


def transpose_bits(block, st):
    """Exchange the bits named by bit table entries i and i + 512 for i = 1..512."""
    for i in range(1, 513):
        (p1, m1), (p2, m2) = st.bits[i], st.bits[i + 512]
        if p1 == p2:
            v = block[p1 - 1]
            if (v & m1 != 0) != (v & m2 != 0):
                v ^= m1 ^ m2
            block[p1 - 1] = v
        else:
            c1, c2 = block[p1 - 1], block[p2 - 1]
            if (c1 & m1 != 0) != (c2 & m2 != 0):
                block[p2 - 1] = c2 ^ m2
                block[p1 - 1] = c1 ^ m1


def cipher_block(block, encode, bit_mode, keys, st):
    """Encipher (substitute, transpose) or decipher (transpose, substitute) a 128-byte block."""
    transpose = transpose_bits if bit_mode else transpose_chars
    if encode:
        substitute(block, keys, st)
        transpose(block, st)
    else:
        transpose(block, st)
        substitute(block, keys, st)


def record_loop(data, encode, bit_mode, keys, st):
    """The whole-file loop over 512-byte records; returns the output bytes."""
    length = len(data)
    nblocks = -(-length // 128)
    nrecords = -(-length // 512)
    done = 0
    out = bytearray()
    if bit_mode:
        rebuild_bits(keys, st)
    for r in range(1, nrecords + 1):
        record = bytearray(data[(r - 1) * 512:r * 512])
        record += bytes(512 - len(record))
        if not bit_mode:
            rebuild_positions(keys, st)
        elif r % 9 == 0:
            rebuild_bits(keys, st)
        for k in range(4):
            if done >= nblocks:
                out += bytes(128)
                continue
            block = record[k * 128:(k + 1) * 128]
            if not (r == nrecords and not encode and not any(block)):
                cipher_block(block, encode, bit_mode, keys, st)
            out += block
            done += 1
    return bytes(out)


def fnv1a64(data):
    """64-bit FNV-1a hash of a byte string."""
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xffffffffffffffff
    return h


def pattern(length):
    """The fixed file pattern: byte i (from 0) is (i * 37 + (i >> 8) * 11 + 5) mod 256."""
    return bytes((i * 37 + (i >> 8) * 11 + 5) & 255 for i in range(length))


# ------------------------------------------------------------- data writers
def hexs(data):
    """Bytes as lower-case hex, '-' for none."""
    return data.hex() if data else '-'


def counts_text(values):
    """A count table from index 1 as a space-separated list."""
    return ' '.join(str(v) for v in values[1:])


def sparse_text(values):
    """Non-zero entries of a table as value:count pairs ('-' when all zero)."""
    items = ['%d:%d' % (i, v) for i, v in enumerate(values) if v]
    return ' '.join(items) if items else '-'


HIGH_1 = Keys(123456789, [1, 2147483646, 987654321, 42, 7777777, 1000000007, 31337],
              [i * 104729 + 17 for i in range(1, 18)])
# Seeds at and above the modulus, as password sums make them, and a zero seed.
HIGH_2 = Keys(2 ** 40 - 1, [M, 2 * M + 5, 0, 555555555, 2 ** 39 + 12345, 99, 1234567890123],
              [(i * 2654435761) % (2 ** 40) for i in range(1, 18)])


def low_numbers_keys(numbers):
    """LOW key set from seven typed numbers."""
    return low_derivation(lambda k: scale_to_unit(numbers[k - 1]))


LOW_1 = low_numbers_keys([271828, 314159, 1618033, 141421, 1732050, 223606, 9999999])[0]

ALL_PRINTABLE = bytes(range(32, 127))
LONG_255 = bytes(32 + (i * 13 + i // 7) % 95 for i in range(255))

LINE_CASES = [
    ('high_basic', HIGH_1, True, [
        b'A', b'ok', b'odd', b'0123456789', b'', ALL_PRINTABLE, LONG_255,
        b'The quick brown fox jumps over the lazy dog.', b'ok']),
    ('high_big_seeds', HIGH_2, True, [
        b'Z', b'  ', b'abc', b'', b'', ALL_PRINTABLE, b'same line', b'same line',
        LONG_255, b'\ttab and high \xc8\xff bytes\x01', b'9876543210']),
    ('low_sizes', LOW_1, False, [
        b'x', b'xy', b'xyz', b'Mississippi', b'', ALL_PRINTABLE, LONG_255, b'!~']),
]


def write_line_cipher(out):
    """line_cipher.txt: encode runs, their decode, end key sets and counters."""
    out.append('# Line cipher known-answer vectors, from tests/vectors/reference.py.')
    out.append('# One run per case, each starting from a fresh cipher state:')
    out.append('#   case <name>')
    out.append('#   debug <0|1>              debugging statistics flag of both runs')
    out.append('#   start <keys>             key set before the first line')
    out.append('#   line <plain> <cipher> <decoded>   one per line, in run order; hex, "-" = empty')
    out.append('#                            cipher: encode run; decoded: decode run of the cipher')
    out.append('#                            lines from the same start key set')
    out.append('#   end <keys>               key set after the run (the same for both runs)')
    out.append('#   debug_counters <transpositions> <T1> <T2>   after the run (both runs)')
    out.append('#   bcounts <B use counts 1..nB>   ccounts <C use counts 1..nC>   (both runs)')
    out.append('#   encode_output <v:count ...>    decode_output <v:count ...>  output character')
    out.append('#                            counts, non-zero entries only, "-" = none')
    out.append('#   endcase')
    out.append('# <keys> is: nB nC A B(1..nB) C(1..nC), decimal.')
    for name, start, debug, lines in LINE_CASES:
        enc_keys, dec_keys = start.copy(), start.copy()
        enc_st, dec_st = LineState(start.nb, start.nc), LineState(start.nb, start.nc)
        rows = []
        for plain in lines:
            cipher = line_cipher(plain, True, debug, enc_keys, enc_st)
            decoded = line_cipher(cipher, False, debug, dec_keys, dec_st)
            assert len(cipher) == len(plain) == len(decoded)
            if all(32 <= ch <= 126 for ch in plain):
                assert decoded == plain and all(32 <= ch <= 126 for ch in cipher)
            rows.append('line %s %s %s' % (hexs(plain), hexs(cipher), hexs(decoded)))
        assert enc_keys.text() == dec_keys.text()
        for attr in ('transpositions', 't1', 't2', 'bcount', 'ccount'):
            assert getattr(enc_st, attr) == getattr(dec_st, attr)
        out.append('case ' + name)
        out.append('debug %d' % debug)
        out.append('start ' + start.text())
        out.extend(rows)
        out.append('end ' + enc_keys.text())
        out.append('debug_counters %d %d %d' % (enc_st.transpositions, enc_st.t1, enc_st.t2))
        out.append('bcounts ' + counts_text(enc_st.bcount))
        out.append('ccounts ' + counts_text(enc_st.ccount))
        out.append('encode_output ' + sparse_text(enc_st.outcount))
        out.append('decode_output ' + sparse_text(dec_st.outcount))
        out.append('endcase')


# The first two sets differ only by 100 and 10000 swapped, which scale alike.
LOW_NUMBER_SETS = [
    ['100', '10000', '1', '12.5', '9999999', '101', '5000000'],
    ['10000', '100', '1', '12.5', '9999999', '101', '5000000'],
    ['271828', '314159', '1618033', '141421', '1732050', '223606', '9999999'],
    ['7', '7', '7', '7', '7', '7', '7'],
]

LOW_PASSWORD_SETS = [
    [b'secret', b'Secret', b'another one', b'passwords!', b'123456', b'qwertyuiopasdf',
     b'the seventh and last password of this set'],
    [b'\xe9t\xe9 \xe0 la plage', b'      ', b'ABCDEFGHIJKLMNOPQRSTUVWXYZ', b'zzzzzz',
     b'~!@#$%^&*()_+', bytes(range(33, 33 + 200)), bytes(range(255, 0, -1))],
]


def text_of(n):
    """Deterministic printable password text of n characters."""
    return bytes(33 + (i * 29 + i * i) % 94 for i in range(n))


HIGH_PASSWORDS = [
    (1, b'abcdef'),
    (1, b'abcdefg'),
    (1, b'Correct Horse Battery Staple'),
    (7, text_of(42)),
    (7, text_of(48)),
    (7, text_of(49)),
    (7, bytes([255]) * 42),
    (17, text_of(102)),
    (17, text_of(110)),
    (17, text_of(60) + b'y' * 42),
]


def write_derivation(out):
    """derivation.txt: fractional generator, LOW from numbers and passwords, HIGH passwords."""
    out.append('# Key derivation known-answer vectors, from tests/vectors/reference.py.')
    out.append('# Single-precision values are given as their IEEE bit patterns in hex.')
    out.append('#   frac <seed bits> <range> <new seed bits> <draw>   one fractional step')
    out.append('#   scale <number> <seed bits>            number entry scaling of a typed number')
    out.append('#   seeds_of <z bits> <floor(M*(1-z))> <floor(M*z)>')
    out.append('#   low_numbers <n1> .. <n7>              seven typed numbers, then:')
    out.append('#   keys <keys>                           the derived key set')
    out.append('#   last <seed bits>                      fractional seed after the last step')
    out.append('#   low_passwords <hex1> .. <hex7>        seven LOW passwords, then one line per entry')
    out.append('#   entry <k> <seed bits> <reduced sum>   and keys / last as above')
    out.append('#   high <count> <hex password> <seed 1> .. <seed count>')
    out.append('# <keys> is: nB nC A B(1..nB) C(1..nC), decimal.')
    z = f32(0.01)
    for n in (1, 4, 3, 23, 5, 11, 47, 256):
        nz, d = frac_step(z, n)
        out.append('frac %08x %d %08x %d' % (f32_bits(z), n, f32_bits(nz), d))
        z = nz
    for z in (0.0, 0.5, f32(1.0 - 2 ** -24), f32(0.1), f32(0.9999999)):
        out.append('seeds_of %08x %d %d' % (f32_bits(z), seed_from_complement(z),
                                            seed_from_fraction(z)))
    for text in ('1', '100', '101', '10000', '12.5', '9999999', '1000000', '3.75'):
        out.append('scale %s %08x' % (text, f32_bits(scale_to_unit(float(text)))))
    results = []
    for numbers in LOW_NUMBER_SETS:
        keys, last = low_numbers_keys([float(x) for x in numbers])
        results.append(keys)
        out.append('low_numbers ' + ' '.join(numbers))
        out.append('keys ' + keys.text())
        out.append('last %08x' % f32_bits(last))
    assert results[0].text() == results[1].text()
    for passwords in LOW_PASSWORD_SETS:
        assert all(len(p) >= 6 for p in passwords)
        total = 0
        entries = []
        for k, pw in enumerate(passwords, start=1):
            y, total = low_password_seed(pw, k, total)
            entries.append((k, y, total))
        seeds = {k: y for k, y, _ in entries}
        keys, last = low_derivation(lambda k: seeds[k])
        out.append('low_passwords ' + ' '.join(p.hex() for p in passwords))
        for k, y, s in entries:
            out.append('entry %d %08x %d' % (k, f32_bits(y), s))
        out.append('keys ' + keys.text())
        out.append('last %08x' % f32_bits(last))
    for count, pw in HIGH_PASSWORDS:
        seeds = high_password_seeds(pw, count)
        out.append('high %d %s %s' % (count, pw.hex(), ' '.join(str(s) for s in seeds)))


BLOCK_KEYS = Keys(20240601, [11, 222222222, 3333, 444444444, 55555, 1666666666, 77],
                  [i * 7919 * 7919 % M for i in range(1, 18)])
BLOCK_PLAIN = bytes((i * i * 3 + 7 * i + 1) & 255 for i in range(128))
FILE_KEYS_LOW = LOW_1


def write_block_cipher(out):
    """block_cipher.txt: single blocks after one rebuild, and whole record loops."""
    out.append('# Block cipher known-answer vectors, from tests/vectors/reference.py.')
    out.append('#   block <char|bit> <encode|decode>   one block from a fresh table: the')
    out.append('#       starting state (char: P(i) = 129 - i; bit: entry 8(p-1)+b = byte p,')
    out.append('#       mask 2^(b-1)), one table rebuild, then the block enciphered or deciphered')
    out.append('#   start <keys>      key set before the rebuild')
    out.append('#   table <entries>   the table after the rebuild: char P(1..128);')
    out.append('#                     bit: 1024 entries as (byte position - 1) * 8 + bit number 0..7')
    out.append('#   in <hex> / out <hex>   the 128-byte block before and after')
    out.append('#   end <keys>        key set after rebuild and block')
    out.append('#   bcounts <1..nB>  ccounts <1..nC>  output <v:count ...>   counters after')
    out.append('#   endblock')
    out.append('#   file <char|bit> <encode|decode> <length>   the whole record loop from fresh')
    out.append('#       tables; the input is the pattern: byte i (from 0) is')
    out.append('#       (i*37 + (i>>8)*11 + 5) mod 256 for encode, and for decode the output')
    out.append('#       of the encode case just before it')
    out.append('#   start <keys>, then out <hex of the whole output> or')
    out.append('#   out_fnv1a64 <hex> (64-bit FNV-1a of the output) and out_length <bytes>,')
    out.append('#   then end <keys>, bcounts, ccounts, endfile')
    out.append('# <keys> is: nB nC A B(1..nB) C(1..nC), decimal.')
    for mode in ('char', 'bit'):
        bit = mode == 'bit'
        for direction in ('encode', 'decode'):
            keys = BLOCK_KEYS.copy()
            st = BlockState(keys.nb, keys.nc)
            (rebuild_bits if bit else rebuild_positions)(keys, st)
            if bit:
                table = [(p - 1) * 8 + (m.bit_length() - 1) for p, m in st.bits[1:]]
                assert sorted(table) == list(range(1024))
            else:
                table = st.position[1:]
                assert sorted(table) == list(range(1, 129))
            block = bytearray(BLOCK_PLAIN)
            cipher_block(block, direction == 'encode', bit, keys, st)
            # Decoding from the same start state undoes encoding.
            back_keys = BLOCK_KEYS.copy()
            back_st = BlockState(back_keys.nb, back_keys.nc)
            (rebuild_bits if bit else rebuild_positions)(back_keys, back_st)
            back = bytearray(block)
            cipher_block(back, direction != 'encode', bit, back_keys, back_st)
            assert bytes(back) == BLOCK_PLAIN
            out.append('block %s %s' % (mode, direction))
            out.append('start ' + BLOCK_KEYS.text())
            out.append('table ' + ' '.join(str(v) for v in table))
            out.append('in ' + BLOCK_PLAIN.hex())
            out.append('out ' + bytes(block).hex())
            out.append('end ' + keys.text())
            out.append('bcounts ' + counts_text(st.bcount))
            out.append('ccounts ' + counts_text(st.ccount))
            out.append('output ' + sparse_text(st.outcount))
            out.append('endblock')
    files = [('char', 600, HIGH_1, True), ('bit', 600, HIGH_1, True),
             ('bit', 10 * 512 - 300, FILE_KEYS_LOW, False),
             ('char', 10 * 512 - 300, FILE_KEYS_LOW, False), ('char', 1, HIGH_2, True)]
    for mode, length, start, full in files:
        bit = mode == 'bit'
        plain = pattern(length)
        keys = start.copy()
        st = BlockState(keys.nb, keys.nc)
        cipher = record_loop(plain, True, bit, keys, st)
        enc_end, enc_st = keys, st
        keys = start.copy()
        st = BlockState(keys.nb, keys.nc)
        decoded = record_loop(cipher, False, bit, keys, st)
        assert decoded == plain + bytes(len(cipher) - length)
        assert keys.text() == enc_end.text()
        for direction, data, end, cst in (('encode', cipher, enc_end, enc_st),
                                          ('decode', decoded, keys, st)):
            out.append('file %s %s %d' % (mode, direction, length if direction == 'encode'
                                          else len(cipher)))
            out.append('start ' + start.text())
            if full:
                out.append('out ' + data.hex())
            else:
                out.append('out_fnv1a64 %016x' % fnv1a64(data))
                out.append('out_length %d' % len(data))
            out.append('end ' + end.text())
            out.append('bcounts ' + counts_text(cst.bcount))
            out.append('ccounts ' + counts_text(cst.ccount))
            out.append('endfile')


def self_checks():
    """Hand-checked facts of the rules, so the reference itself is pinned."""
    s, d = ms_step(1, 95)
    assert (s, d) == (16807, 1)
    assert ms_step(s, 95) == (282475249, 13)
    assert ms_step(2 ** 40, 95)[0] == 8605184
    s = 1
    for _ in range(10000):
        s, _ = ms_step(s, 95)
    assert s == 1043618065
    assert scale_to_unit(1.0) == f32(0.01)
    assert scale_to_unit(100.0) == 1.0 and scale_to_unit(10000.0) == 1.0
    # Shown to 7 significant digits, as the numeric text form writes them.
    assert '%.7g' % scale_to_unit(101.0) == '0.0101'
    assert '%.7g' % scale_to_unit(9999999.0) == '0.09999999'
    assert scale_to_unit(12.5) == 0.125
    assert seed_from_complement(0.0) == M and seed_from_fraction(0.0) == 0
    assert seed_from_fraction(0.5) == M // 2
    # The remainder of the line cipher keeps the sign of x.
    assert trunc_rem(-5, 95) == -5 and trunc_rem(190, 95) == 0
    # 100 and 10000 at the same entry give the same key set.
    k1 = low_numbers_keys([100.0] * 7)[0]
    k2 = low_numbers_keys([10000.0] * 7)[0]
    assert k1.text() == k2.text()
    # Changing only entry 1 changes only A; entry 7 only the order of C.
    base = [5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0]
    ka = low_numbers_keys(base)[0]
    kb = low_numbers_keys([55.0] + base[1:])[0]
    kc = low_numbers_keys(base[:6] + [77.0])[0]
    assert ka.a != kb.a and ka.b == kb.b and ka.c == kb.c
    assert ka.a == kc.a and ka.b == kc.b and ka.c != kc.c and sorted(ka.c) == sorted(kc.c)


def main():
    """Write (or with --check, compare) the three vector files."""
    self_checks()
    here = os.path.dirname(os.path.abspath(__file__))
    files = {'line_cipher.txt': write_line_cipher, 'derivation.txt': write_derivation,
             'block_cipher.txt': write_block_cipher}
    stale = []
    for name, writer in files.items():
        lines = []
        writer(lines)
        text = '\n'.join(lines) + '\n'
        path = os.path.join(here, name)
        if '--check' in sys.argv:
            with open(path) as f:
                if f.read() != text:
                    stale.append(name)
        else:
            with open(path, 'w') as f:
                f.write(text)
    if stale:
        sys.exit('out of date: ' + ', '.join(stale))


if __name__ == '__main__':
    main()
