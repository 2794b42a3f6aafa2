// The tools support library: shared pieces of zentrel-mkrom, zentrel-combine and zentrel-inspect.
