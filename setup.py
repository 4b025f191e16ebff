"""Builds and installs the murlane extension module into this interpreter:

    python -m pip install --no-build-isolation .

It needs setuptools in the interpreter and a C++17 compiler.
"""
import os
import shutil
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))

CORE = [
    "platform/windows.cpp" if sys.platform == "win32" else "platform/posix.cpp",
    "platform/interrupt.cpp",
    "platform/file.cpp",
    "platform/text_reader.cpp",
    "synth/mbrola_binding.cpp",
    "convert/wav_header.cpp",
    "convert/flush_lines.cpp",
    "convert/convert_file.cpp",
]


def _bdist_wheel():
    try:
        from setuptools.command.bdist_wheel import bdist_wheel
    except ImportError:
        try:
            from wheel.bdist_wheel import bdist_wheel
        except ImportError:
            sys.path.insert(0, os.path.join(HERE, "module"))
            from wheel_fallback import bdist_wheel
    return bdist_wheel


ENGINE = [
    "engine/os_windows.cpp" if sys.platform == "win32" else "engine/os_posix.cpp",
    "engine/text.cpp",
    "engine/voice.cpp",
    "engine/voice_cache.cpp",
    "engine/pho_line.cpp",
    "engine/articulation.cpp",
    "engine/sample_loop.cpp",
    "engine/pending_text.cpp",
    "engine/synthesizer.cpp",
    "engine/entry_points.cpp",
]


class build_module(build_ext):
    """Builds the module, and puts the default engine (the synthesizer
    library the module loads) and the type stub beside it."""

    def run(self):
        build_ext.run(self)
        shutil.copy(os.path.join(HERE, "module", "murlane.pyi"), self.build_lib)
        if sys.platform != "win32":
            self.build_engine()

    def build_engine(self):
        objects = self.compiler.compile(
            ENGINE, output_dir=self.build_temp, include_dirs=["."],
            extra_postargs=["-std=c++17", "-fPIC", "-fvisibility=hidden"])
        self.compiler.link_shared_object(
            objects, "libmbrola.so", output_dir=self.build_lib, target_lang="c++",
            # Mapped until the process ends, so its voice is kept between conversions.
            extra_postargs=["-Wl,-z,nodelete"])


if sys.platform == "win32":
    compile_args, link_args = [], []
else:
    compile_args = ["-std=c++17"]
    # RUNPATH $ORIGIN: a libmbrola.so beside the module is found, and one on
    # LD_LIBRARY_PATH still wins.
    link_args = ["-Wl,--enable-new-dtags", "-Wl,-rpath,$ORIGIN",
                 "-Wl,--version-script=" + os.path.join("module", "exports.map")]

setup(
    name="murlane",
    version="0.1.0",
    description="Turns a pho phoneme file into a WAV file through a diphone synthesizer",
    ext_modules=[
        Extension(
            "murlane",
            sources=["module/murlane.cpp"] + CORE,
            include_dirs=["."],
            language="c++",
            extra_compile_args=compile_args,
            extra_link_args=link_args,
            libraries=[] if sys.platform == "win32" else ["dl"],
        )
    ],
    cmdclass={"build_ext": build_module, "bdist_wheel": _bdist_wheel()},
    zip_safe=False,
)
