// The emulated notebook behind flash.sys.
