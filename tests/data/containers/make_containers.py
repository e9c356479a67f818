"""Makes the container fixtures: torch.save archives and legacy files,
pickle.dumps of tensors, joblib's compressed files, protocol-5 pickles and
compressed pickles, each with NAME.txt, the text
pprint.PrettyPrinter(indent=2).pformat gives for what the library's own
loader returns. manifest.tsv lists one fixture a line: file, text file.

    make_containers.py OUT_DIR                 the checked-in fixtures
    make_containers.py --random SEED N OUT_DIR N random tensors, each in its
                                               own torch.save archive, and N/10
                                               storages

Needs Debian 12's python3-torch (1.13) and python3-joblib (1.2); the program
under test never runs Python.
"""
import bz2
import collections
import gzip
import lzma
import os
import pickle
import pprint
import random
import sys
import zlib

import torch


def fmt(value):
    return pprint.PrettyPrinter(indent=2).pformat(value)


class Fixtures:
    def __init__(self, out):
        self.out = out
        self.rows = []
        os.makedirs(out, exist_ok=True)

    def path(self, name):
        return os.path.join(self.out, name)

    def add(self, name, loaded):
        with open(self.path(name + ".txt"), "w", encoding="utf-8") as f:
            f.write(fmt(loaded))
        self.rows.append((name, name + ".txt"))

    def finish(self):
        with open(self.path("manifest.tsv"), "w") as f:
            for row in self.rows:
                f.write("\t".join(row) + "\n")


def torch_values():
    torch.manual_seed(20240611)
    base = torch.arange(24, dtype=torch.float32).reshape(4, 6) / 7
    values = collections.OrderedDict()
    values["float64"] = torch.tensor([1.5, -2.25, 1e-5], dtype=torch.float64)
    values["int32"] = torch.tensor([[1, -20], [300, 4]], dtype=torch.int32)
    values["int64"] = torch.tensor([7, 8, 9])
    values["uint8"] = torch.tensor([0, 255], dtype=torch.uint8)
    values["int8"] = torch.tensor([-128, 5], dtype=torch.int8)
    values["int16"] = torch.tensor([-3], dtype=torch.int16)
    values["bool"] = torch.tensor([True, False])
    values["half"] = torch.tensor([0.5, 65504.0, -1.0], dtype=torch.float16)
    values["bfloat16"] = torch.tensor([3.140625, 100.0], dtype=torch.bfloat16)
    values["complex"] = torch.tensor([1 + 2j, -0.5j])
    values["scalar"] = torch.tensor(2.5)
    values["int_scalar"] = torch.tensor(3)
    values["empty"] = torch.zeros(0)
    values["empty_2d"] = torch.zeros(0, 3, dtype=torch.int64)
    values["whole_floats"] = torch.tensor([1.0, 2.0, float("nan"), float("inf")])
    values["wide_range"] = torch.tensor([1e-8, 1.0, 12345.0])
    values["grad"] = torch.ones(2, requires_grad=True)
    values["param"] = torch.nn.Parameter(torch.tensor([[0.25, -1.5]]))
    values["summarised"] = torch.linspace(-1, 1, 1001)
    values["summarised_2d"] = torch.arange(22 * 50, dtype=torch.int16).reshape(22, 50)
    values["cube"] = torch.arange(24).reshape(2, 3, 4).float()
    values["transposed"] = base.t()
    values["offset_view"] = base[1:3, 2:5]
    values["long_row"] = torch.randn(30)
    return values


def storage_values():
    """Storages on their own, which torch prints element by element."""
    shared = torch.arange(6, dtype=torch.float32).reshape(2, 3)
    values = collections.OrderedDict()
    values["float32"] = torch.FloatStorage([1.5, -2.0, 1e-5, 0.1, float("nan"), float("-inf")])
    values["float64"] = torch.DoubleStorage([1e100, -0.0])
    values["half"] = torch.HalfStorage([0.5, 65504.0])
    values["bfloat16"] = torch.BFloat16Storage([3.140625])
    values["int64"] = torch.LongStorage([-(2 ** 63), 7])
    values["uint8"] = torch.ByteStorage([0, 255])
    values["bool"] = torch.BoolStorage([True, False])
    values["complex"] = torch.ComplexFloatStorage([1 + 2j, -0.5j])
    values["empty"] = torch.FloatStorage(0)
    # A tensor's storage beside the tensor: the whole storage, not the view.
    values["view"] = shared[1, 1:]
    values["its_storage"] = shared.storage()
    return values


def make_torch(fx):
    torch.manual_seed(7)
    linear = torch.nn.Linear(3, 2)
    torch.save(linear.state_dict(), fx.path("state_dict.pt"))
    fx.add("state_dict.pt", torch.load(fx.path("state_dict.pt")))
    torch.save(linear.state_dict(), fx.path("state_dict_legacy.pt"), _use_new_zipfile_serialization=False)
    fx.add("state_dict_legacy.pt", torch.load(fx.path("state_dict_legacy.pt")))
    values = torch_values()
    torch.save(values, fx.path("tensors.pt"))
    fx.add("tensors.pt", torch.load(fx.path("tensors.pt")))
    torch.save(values, fx.path("tensors_legacy.pt"), _use_new_zipfile_serialization=False)
    fx.add("tensors_legacy.pt", torch.load(fx.path("tensors_legacy.pt")))
    for protocol in (2, 4):
        name = f"tensor_dumps.p{protocol}.pkl"
        t = torch.tensor([[1.0, 2.5], [-3.0, 4.0]])
        with open(fx.path(name), "wb") as f:
            f.write(pickle.dumps(t, protocol=protocol))
        with open(fx.path(name), "rb") as f:
            fx.add(name, pickle.load(f))
    storages = storage_values()
    torch.save(storages, fx.path("storages.pt"))
    fx.add("storages.pt", torch.load(fx.path("storages.pt")))
    torch.save(storages, fx.path("storages_legacy.pt"), _use_new_zipfile_serialization=False)
    fx.add("storages_legacy.pt", torch.load(fx.path("storages_legacy.pt")))
    with open(fx.path("storage_dumps.pkl"), "wb") as f:
        f.write(pickle.dumps(torch.DoubleStorage([0.1, -2.0]), protocol=2))
    with open(fx.path("storage_dumps.pkl"), "rb") as f:
        fx.add("storage_dumps.pkl", pickle.load(f))
    # A whole model: its classes are instances here, not their reprs, so
    # only its parameters' reprs are checked (model.params).
    model = torch.nn.Sequential(torch.nn.Linear(2, 2), torch.nn.ReLU())
    torch.save(model, fx.path("model.pt"))
    with open(fx.path("model.params"), "w") as f:
        for p in model.parameters():
            f.write(repr(p) + "\0")


def make_compressed(fx):
    value = {"name": "model", "sizes": [3, 1, 4], "rate": 0.5, "ok": (True, None)}
    data = pickle.dumps(value, protocol=4)
    for name, packed in [("value.pkl.gz", gzip.compress(data)), ("value.pkl.bz2", bz2.compress(data)),
                         ("value.pkl.xz", lzma.compress(data)), ("value.pkl.zlib", zlib.compress(data))]:
        with open(fx.path(name), "wb") as f:
            f.write(packed)
        fx.add(name, value)
    with open(fx.path("protocol5.pkl"), "wb") as f:
        f.write(pickle.dumps({"buffer": bytearray(b"\x00raw"), "text": "five"}, protocol=5))
    with open(fx.path("protocol5.pkl"), "rb") as f:
        fx.add("protocol5.pkl", pickle.load(f))
    try:
        import joblib
    except ImportError:
        return
    for method in ("zlib", "gzip", "bz2", "xz", "lzma"):
        name = f"joblib.{method}"
        joblib.dump(value, fx.path(name), compress=method)
        fx.add(name, joblib.load(fx.path(name)))


DTYPES = [torch.float32, torch.float64, torch.float16, torch.bfloat16, torch.int64, torch.int32, torch.int16,
          torch.int8, torch.uint8, torch.bool, torch.complex64, torch.complex128]


def random_tensor(rng):
    dtype = rng.choice(DTYPES)
    dims = rng.choice([0, 1, 1, 2, 2, 3, 4])
    big = rng.random() < 0.25
    shape = [rng.choice([0, 1, 2, 3, 5, 7, 12] if not big else [8, 11, 20, 40]) for _ in range(dims)]
    if rng.random() < 0.1 and dims:
        shape[0] = 1200
    gen = torch.Generator().manual_seed(rng.randrange(1 << 30))
    scale = 10.0 ** rng.choice([-6, -3, -1, 0, 0, 1, 3, 5, 9])
    if dtype.is_floating_point or dtype.is_complex:
        t = torch.randn(shape, generator=gen, dtype=torch.float64) * scale
        if rng.random() < 0.3:
            t = t.round()
        if rng.random() < 0.1 and t.numel():
            t.view(-1)[0] = rng.choice([float("nan"), float("inf"), -float("inf"), 0.0, -0.0])
        if dtype.is_complex:
            t = torch.complex(t, torch.randn(shape, generator=gen, dtype=torch.float64) * scale)
        t = t.to(dtype)
    elif dtype == torch.bool:
        t = torch.randint(0, 2, shape, generator=gen).bool()
    else:
        info = torch.iinfo(dtype)
        hi = min(info.max, int(rng.choice([10, 1000, 1 << 20, info.max])))
        lo = max(info.min, -hi)
        t = torch.randint(lo, hi, shape, generator=gen, dtype=torch.int64).to(dtype)
    if dims >= 2 and rng.random() < 0.3:
        t = t.transpose(0, 1)
    if rng.random() < 0.2 and dtype.is_floating_point:
        t.requires_grad_(True)
    return t


def make_random(seed, count, fx):
    rng = random.Random(seed)
    for k in range(count):
        t = random_tensor(rng)
        value = torch.nn.Parameter(t) if t.is_floating_point() and rng.random() < 0.1 else t
        name = f"random{k}.pt"
        torch.save({"t": value}, fx.path(name))
        fx.add(name, torch.load(fx.path(name)))
    # A tenth as many storages on their own, of tensors drawn the same way.
    for k in range(count // 10):
        t = random_tensor(rng)
        if t.numel() > 5000:
            t = t.flatten()[:5000]
        name = f"storage{k}.pt"
        torch.save(t.detach().contiguous().storage(), fx.path(name))
        fx.add(name, torch.load(fx.path(name)))


def main():
    if sys.argv[1] == "--random":
        fx = Fixtures(sys.argv[4])
        make_random(int(sys.argv[2]), int(sys.argv[3]), fx)
    else:
        fx = Fixtures(sys.argv[1])
        make_torch(fx)
        make_compressed(fx)
    fx.finish()


if __name__ == "__main__":
    main()
