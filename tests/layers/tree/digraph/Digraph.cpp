// The directive spelt with the digraph for #.
%:include "top/Top.h"
