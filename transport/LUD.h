// ModuleLUD: dense linear systems A x = b solved by Crout LU decomposition
// with scaled partial pivoting. An instance is made for one system size and
// keeps its work vectors from one solve to the next.
#pragma once

#include "foundation/Arrays.h"
#include "foundation/Instance.h"

namespace ModuleLUD {

struct LUDObject {
    tidra::InstanceHeader Header;  // users, readers, write flag, read flag
    int LB = 0;                    // bounds of the three work vectors
    int UB = 0;
    int SysLB = 0;                 // first and last row (and column) of the system
    int SysUB = 0;
    // The caller's matrix and right-hand side, viewed during one solve only.
    tidra::Array2DView<double> Matrix;
    tidra::Array1DView<const float> RightHandSide;
    tidra::Array1D<int> RowIndex;   // RowIndex(m): the matrix row used as the m-th pivot row
    tidra::Array1D<float> Solution; // x, in natural order; lent to the caller
    tidra::Array1D<float> RowScale; // largest absolute coefficient of each row
};
using LUDHandle = LUDObject*;

// Creates an instance over LB..UB solving rows and columns SysLB..SysUB when
// LUDID holds none; otherwise NewLUDID joins the instance LUDID holds (the
// bounds given are then ignored). Status 0.
void StartLUD(LUDHandle& LUDID, LUDHandle& NewLUDID, int LB, int UB, int SysLB, int SysUB, int* STAT = nullptr);

// Solves Matrix x = RightHandSide over SysLB..SysUB. The matrix is factored in
// place; Solution views the instance's solution vector over LB..UB until the
// next solve. Status 0, or the Ready answer when the instance is not idle.
void LUD(LUDHandle LUDID, tidra::Array2DView<double> Matrix, tidra::Array1DView<const float> RightHandSide,
         tidra::Array1DView<const float>& Solution, int* STAT = nullptr);

// One holder less; the last one frees the instance. Status 0, 1 or 12.
void KillLUD(LUDHandle& LUDID, int* STAT = nullptr);

// Whether the handle holds an instance, and its read and write flags.
void GetLUDStatus(LUDHandle LUDID, bool* Exists = nullptr, bool* ReadLocked = nullptr, bool* WriteLocked = nullptr);
// -99, 0, 1, 2, 7, 8, 9 and 12, in this order.
void GetLUDStatusCodes(int* UNDEFINED_ERR = nullptr, int* SUCCESS = nullptr, int* NOT_CONSTRUCTED = nullptr,
                       int* CODE_2 = nullptr, int* READ_LOCKED = nullptr, int* WRITE_LOCKED = nullptr,
                       int* IDLE = nullptr, int* NO_USERS_ERR = nullptr);

// A further holder, without any test; and one holder less.
void AssociateObjLUD(LUDHandle LUDID, LUDHandle& NewLUDID);
void DeassociateObjLUD(LUDHandle& LUDID);

const tidra::LockTexts& LUDLocks();
void Ready(LUDHandle LUDID, int& STAT);
void Write_Lock(LUDHandle LUDID);
void Write_Unlock(LUDHandle LUDID);
void Read_Lock(LUDHandle LUDID);
void Read_Unlock(LUDHandle LUDID);

}  // namespace ModuleLUD
