.PS
# The AM2302/DHT22 on a serial port's modem lines, as README.md ("Wiring the
# sensor") describes it: RTS feeds a 5 V regulator through a diode, the data
# line is pulled up to that 5 V, DTR drives an NPN that pulls the line low,
# and CTS reads the line.
cct_init(svg_font(sans-serif,11bp__))
maxpswid = 20; maxpsht = 20

# The rows: the supply, the data line, the start signal, ground.
ySup = 3; yDat = 2; yBas = 1; yGnd = 0
# The column of the pull-up, the transistor's collector and the data line's
# junction.
xCol = 5.4
# The port's and the sensor's boxes: widths, their bottom and height, and the
# sensor's left side.
portWid = 1.8; senWid = 1.5; boxBot = yGnd-0.4; boxHt = 3.8; xSen = 8.2

# A white ground with a margin, for pages of any colour.
box wid portWid+xSen+senWid+0.4 ht boxHt+1.4 with .nw at (-portWid-0.2, boxBot+boxHt+0.45) \
  shaded "white" outlined "white"

# The port: a pin per row, named with its DB9 and DB25 numbers.
Port: box wid portWid ht boxHt with .se at (0, boxBot)
"serial port" at Port.n+(0,0.16)
"DB9 / DB25" at Port.n+(0,-0.16)
define(`portpin', `P$1: dot(at (Port.e.x, $2),,1)
  "$3" ljust at (Port.w.x+0.12, $2)
  "$4" rjust at (Port.e.x-0.12, $2)')
portpin(Rts, ySup, RTS, 7 / 4)
portpin(Cts, yDat, CTS, 8 / 5)
portpin(Dtr, yBas, DTR, 4 / 20)
portpin(Gnd, yGnd, `GND', 5 / 7)

# The supply: RTS through D1 into the regulator, whose output feeds the
# sensor's VDD.
line right 0.3 from PRts
D1: diode(right_ 0.6); llabel(,D1,)
line right 0.3
Reg: box wid 1.2 ht 0.8 with .w at Here
"5 V" at Reg.c+(0,0.2); "regulator" at Reg.c
"in" ljust at Reg.w+(0.06,-0.25); "out" rjust at Reg.e+(-0.06,-0.25)
"gnd" at Reg.s+(0,0.15)
line down 0.3 from Reg.s; ground
V5: dot(at (xCol, ySup)); "+5 V" at V5+(0,0.16)
line from Reg.e to V5

# The pull-up from +5 V to the data line.
R1: resistor(down_ ySup-yDat from V5); rlabel(,R1  about 5 k`'svg_ohm,)
Dat: dot

# CTS reads the data line.
line from PCts to Dat

# The start signal: DTR through R2 into the NPN's base (collector on the data
# line, emitter on ground); D2 from ground to the base takes DTR's negative
# level.
Q1: bi_tr(up_ 0.8,L) with .C at (xCol, yBas+0.4)
line from Q1.C to Dat
line from Q1.E to (xCol, yGnd)
"Q1 NPN" ljust at Q1.e+(0.05,0)
line right 0.35 from PDtr
R2: resistor(right_ 1.0); llabel(,R2,)
line to (Q1.B.x-1.0, yBas)
Bas: dot
line from Bas to Q1.B
D2: diode(up_ yBas-yGnd from (Bas.x, yGnd)); rlabel(,D2,)

# Ground: the port's pin 5 / 7, D2, the emitter and the sensor's pin 4; the
# regulator's ground symbol is this line too.
line from PGnd to (xSen, yGnd)
dot(at (Bas.x, yGnd)); dot(at (xCol, yGnd))
dot(at (Reg.c.x, yGnd)); line down 0.3; ground

# The sensor and its four pins.
Sen: box wid senWid ht boxHt with .sw at (xSen, boxBot)
"AM2302 / DHT22" at Sen.n+(0,0.16)
define(`sensorpin', `S$1: dot(at (Sen.w.x, $2),,1); "$1  $3" ljust at (Sen.w.x+0.12, $2)')
sensorpin(1, ySup, VDD)
sensorpin(2, yDat, DATA)
sensorpin(3, yBas, NC)
sensorpin(4, yGnd, `GND')
line from V5 to S1
line from Dat to S2

`"RTS on powers the sensor; DTR on pulls DATA low (the start signal); CTS reads DATA: 1 while it is high."' at ((Port.w.x+Sen.e.x)/2, yGnd-0.75)
`"D2 may be a resistor to ground instead."' at ((Port.w.x+Sen.e.x)/2, yGnd-1.0)
command "</g>"
.PE
